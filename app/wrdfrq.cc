// The counting procedure: one record of wrdfrq per distinct word of words, with the
// number of its occurrences.

#include <string>

#include "app/lexomat.h"
#include "platform/core/xstring.h"

namespace app {

using platform::nx_equal;

void wrdfrq(platform::Runtime& rt) {
  std::string vword;
  double t = 0;

  rt.select(1);
  rt.use("words");
  rt.erase("wrdfrq.dbf");
  rt.erase("temp1.dbf");
  rt.write_structure("temp1");
  rt.select(2);
  rt.use("temp1");
  rt.replace("field_name", "NR");
  rt.replace("field_type", "N");
  rt.create_from_structure("wrdfrq", "temp1");
  rt.use("wrdfrq");
  rt.erase("wrdfrq.ndx");
  rt.index_on("nr", "wrdfrq");
  rt.erase("temp1.dbf");
  rt.select(1);
  rt.erase("word.ndx");
  rt.index_on("word", "word");
  rt.go_top();
  while (!rt.eof()) {
    t = 0;
    vword = rt.field("word");
    while (nx_equal(rt.field("word"), vword) && !rt.eof()) {
      t = t + 1;
      rt.skip();
    }
    rt.select(2);
    rt.append_blank();
    rt.replace("word", vword);
    rt.replace("nr", t);
    rt.select(1);
  }
  rt.close_all();
}

}  // namespace app
