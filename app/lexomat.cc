// The start procedure: the dialogue, the work tables, loading and numbering the
// text, splitting it into words, then counting, stop words, and the sorted output.

#include "app/lexomat.h"

#include <string>

#include "platform/core/xstring.h"

namespace app {

using platform::at_blank;
using platform::nx_equal;
using platform::nx_greater;
using platform::nx_less;
using platform::space;
using platform::str;
using platform::substr;
using platform::trim;
using platform::val;

// Runs the dialogue, builds the work tables in areas 1 and 2, fills words line by line, then calls
// wrdfrq, stopword when stopword.txt exists, and the sorted export; each later stage starts after
// close_all, so none relies on tables left open before it.
void lexomat(platform::Runtime& rt) {
  platform::Console& console = rt.console();
  rt.close_all();

  {  // The memory variables of the dialogue, the work tables, the loading and the splitting,
     // under the program's own names (var1, vd2, teller), kept as its maintainers know them.
    std::string var1, vd2, vt1, vword, vnr;
    double teller = 0;

    // The dialogue.
    console.clear_screen();
    console.print_line();
    console.print_line("This programme writes a word frequency list to the file wrdfrq.txt ");
    console.print_line("Words are counted between spaces. The Chinese text thus has to be \"separated.\"");
    console.print_line();
    console.print_line("Input is an ASCII text-file with lines of not more than 1000 characters !  ");
    console.print_line("The user is prompted for the filename. Default is TEXT.TXT. ");
    console.print_line("The file-extension .TXT is obligatory. ");
    console.print_line();
    console.print_line("If a file STOPWORD.TXT is provided (as ASCII text), these words will not be included.");
    console.print_line();
    console.print_line();
    console.print_line();
    console.wait_key();
    console.clear_screen();
    console.print_line("N.B.");
    console.print_line();
    console.print_line("The programme deletes files-- which may have been created during earlier");
    console.print_line("runs of it ! -- with the names:");
    console.print_line("TEXT.TXT");
    console.print_line("WORDS.DBF");
    console.print_line("WRDFRQ.DBF");
    console.print_line("RECORDS.DBF");
    console.print_line("WORD.NDX or WORDS.NTX");
    console.print_line("TEMP?.DBF");
    console.print_line("and files with the name which you answer on the next prompting with file-");
    console.print_line("extension .DBF");
    console.print_line();
    console.print_line("Make sure that you have renamed or backed up files with these names. ");
    console.print_line("Else, leave the programme with twice ESC");
    console.print_line();
    console.print_line("Type filename without extension ");
    console.print_line("or press ENTER for TEXT.TXT (default) ");
    console.print_line();
    console.print_line();
    var1 = console.read_line("Type filename without extension :  ");
    // An empty answer takes the default name TEXT: the text read is TEXT.txt and its table
    // TEXT.dbf.
    if (nx_equal("", var1)) var1 = "TEXT";
    console.clear_screen();
    console.print_line();
    console.print_line();
    console.print_line("The program is working. ");
    console.print_line();

    // The work tables, from structure records.
    rt.select(1);
    rt.erase("tempstru.dbf");
    rt.create_structure_table("tempstru");
    rt.append_blank();
    rt.replace("field_name", "line");
    rt.replace("field_type", "C");
    rt.replace("field_len", 5);
    rt.replace("field_dec", 14);
    rt.append_blank();
    rt.replace("field_name", "nr");
    rt.replace("field_type", "C");
    rt.replace("field_len", 6);
    rt.replace("field_dec", 0);
    rt.erase("records.dbf");
    rt.create_from_structure("records", "tempstru");
    rt.erase("tempstru.dbf");
    rt.erase("temp2.dbf");
    // The open table's structure goes to temp2, and the structure record under the pointer after
    // use is widened to 255, so the answer's table gets that layout.
    rt.write_structure("temp2");
    rt.use("temp2");
    rt.replace("field_len", 255);
    rt.close();
    vd2 = var1 + ".dbf";
    rt.erase(vd2);
    rt.create_from_structure(var1, "temp2");
    rt.select(2);
    rt.use("records");
    rt.erase("temp1.dbf");
    rt.write_structure("temp1");
    rt.use("temp1");
    // Emptying temp1 lets its records describe new fields: NR, blank and a 250-character WORD for
    // words.
    rt.mark_all_deleted();
    rt.pack();
    rt.append_blank();
    rt.replace("field_name", "NR");
    rt.replace("field_type", "C");
    rt.replace("field_len", 6);
    rt.replace("field_dec", 0);
    rt.append_blank();
    rt.replace("field_name", "blank");
    rt.replace("field_type", "C");
    rt.replace("field_len", 3);
    rt.replace("field_dec", 0);
    rt.append_blank();
    rt.replace("field_name", "WORD");
    rt.replace("field_type", "C");
    rt.replace("field_len", 250);
    rt.replace("field_dec", 0);
    rt.close();
    rt.erase("words.dbf");
    rt.create_from_structure("words", "temp1");
    // The same test guards the call of stopword below, so stopword only runs where its table has
    // just been made.
    if (rt.file_exists("stopword.txt")) {
      rt.use("temp1");
      rt.mark_all_deleted();
      rt.pack();
      rt.append_blank();
      rt.replace("field_name", "Stopword");
      rt.replace("field_type", "C");
      rt.replace("field_len", 40);
      rt.erase("stopword.dbf");
      rt.create_from_structure("stopword", "temp1");
    }
    rt.use("words");
    rt.erase("temp1.dbf");

    // Loading and numbering the text.
    rt.select(1);
    vt1 = var1 + ".txt";
    rt.import_text(vt1);
    rt.go_top();
    teller = 0;
    while (!rt.eof()) {
      teller = teller + 1;
      rt.replace("nr", str(teller, 4));
      rt.skip();
    }
    rt.erase("nr.ntx");
    rt.index_on("nr", "nr");
    rt.go_top();
    rt.use("records");
    rt.append_from(var1);
    rt.go_top();
    // Lines blank over their first 80 characters are packed away before splitting.
    rt.mark_for([&] { return nx_equal(substr(rt.field("line"), 1, 80), space(80)); });
    rt.pack();
    rt.go_top();

    // Splitting the lines into words.
    while (!rt.eof()) {
      // Each pass cuts one word and its blank off the front: for "ab cd", p is 3, vword is "ab",
      // and the line goes on as "cd"; a blank at the front gives p = 1 and an empty word.
      while (nx_greater(substr(rt.field("line"), 1, 10), space(10))) {
        long p = at_blank(rt.field("line"));
        // A line without any blank ends after its last character: it gives one word.
        if (p == 0) p = static_cast<long>(rt.field("line").size()) + 1;
        vword = substr(rt.field("line"), 1, p - 1);
        rt.replace("line", substr(rt.field("line"), p + 1));
        vnr = rt.field("nr");
        // The word is appended in area 2 with the line's nr, then area 1 is selected again to keep
        // reading the same line.
        rt.select(2);
        rt.append_blank();
        // Only a word's first 50 characters are kept, though WORD is 250 wide.
        rt.replace("word", substr(vword, 1, 50));
        rt.replace("nr", vnr);
        rt.select(1);
      }
      rt.skip();
    }
    rt.close();
    rt.erase("RECORDS.DBF");
    rt.erase("temp1.dbf");
    rt.erase("temp2.dbf");
    rt.select(2);
    rt.erase("word.ntx");
    rt.index_on("word", "word");
  }
  rt.close_all();

  wrdfrq(rt);
  rt.close_all();

  if (rt.file_exists("stopword.txt")) stopword(rt);
  rt.close_all();

  // Final clean-up, sort and output.
  rt.use("wrdfrq");
  // Records whose trimmed word compares below a blank, such as the empty words from leading or
  // doubled blanks, are packed away.
  rt.mark_for([&] { return nx_less(trim(rt.field("word")), " "); });
  rt.pack();
  // The key -nr orders by falling count; copying through temp and back into the erased wrdfrq
  // makes that the physical order, so wrdfrq.txt lists the most frequent first.
  rt.index_on(" -nr", "freq");
  rt.erase("temp.dbf");
  rt.copy_to("temp");
  rt.use("temp");
  rt.erase("wrdfrq.dbf");
  rt.copy_to("wrdfrq");
  rt.use("wrdfrq");
  rt.go_top();
  rt.export_text("wrdfrq.txt");
  rt.close_all();
}

// Deletes from wrdfrq each word listed in stopword.txt and each word that reads as a number above
// zero, then packs.
void stopword(platform::Runtime& rt) {
  std::string vstop;

  rt.select(1);
  rt.use("wrdfrq");
  rt.erase("word.ntx");
  rt.index_on("word", "word");
  rt.select(2);
  rt.use("stopword");
  rt.mark_all_deleted();
  rt.pack();
  rt.import_text("stopword.txt");
  rt.go_top();
  while (!rt.eof()) {
    // wrdfrq holds one record per distinct word, so one seek per stop word finds all there is to
    // delete.
    vstop = trim(rt.field("stopword"));
    rt.select(1);
    rt.seek(vstop);
    if (rt.found()) rt.mark_deleted();
    rt.select(2);
    rt.skip();
  }
  rt.select(1);
  // "12" reads as 12 and goes; "0" reads as 0 and stays.
  rt.mark_for([&] { return val(trim(rt.field("word"))) > 0; });
  rt.pack();
  rt.close_all();
}

}  // namespace app
