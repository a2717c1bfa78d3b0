// The operations of the work areas as the procedures call them, with failures
// answered by a scripted console.

#include "platform/runtime/runtime.h"

#include <gmock/gmock.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>

#include "platform/core/disk_file_system.h"
#include "platform/core/xstring.h"
#include "platform/tables/dbf_table.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/tables.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

using ::testing::ElementsAre;
using testing_support::column;
using testing_support::read_table;
using testing_support::FileOp;
using testing_support::TempFolder;

// Answers every report with ignore, unless told to abort, and keeps the reports.
class ScriptedConsole : public Console {
 public:
  // Screen output is dropped and every key or line read comes back empty, so only ask_error
  // decides how the runtime goes on after a failure.
  void clear_screen() override {}
  void print_line(std::string_view) override {}
  std::string wait_key() override { return ""; }
  std::string read_line(std::string_view) override { return ""; }
  // The report is kept before the choice is made, so a test can still inspect it when the choice
  // is abort and the runtime throws RunAborted.
  ErrorChoice ask_error(const ErrorReport& report) override {
    reports.push_back(report);
    return abort_next ? ErrorChoice::kAbort : ErrorChoice::kIgnore;
  }
  // Gives the descriptions in the order the reports were made, so ElementsAre can match a whole
  // sequence.
  std::vector<std::string> descriptions() const {
    std::vector<std::string> texts;
    for (const auto& r : reports) texts.push_back(r.description);
    return texts;
  }
  std::vector<ErrorReport> reports;
  // Once set it stays set, so every later report is answered with abort too.
  bool abort_next = false;
};

// Members are built in declaration order, so console and fs exist before rt is constructed with
// them, and rt is destroyed before them. Every operation goes through fs, where a test can make
// chosen file operations fail.
class RuntimeTest : public ::testing::Test {
 protected:
  // Gives the full path of name inside the test's own folder, joined with the folder's operator/.
  std::string at(const std::string& name) const { return folder / name; }

  // A table `name` with the given character fields, made from structure records in
  // the selected area, where it stays open.
  void make_table(const std::string& name, const std::vector<std::pair<std::string, int>>& fields) {
    // The structure table is made in the selected area and filled with one record per field.
    rt.create_structure_table(at("stru"));
    for (const auto& [field, width] : fields) {
      rt.append_blank();
      rt.replace("field_name", field);
      rt.replace("field_type", "C");
      // A character width above 255 is split across field_len and field_dec the way the runtime
      // reads them. For example, width 300 gives len 44 and dec 1, since 44 + 1×256 = 300.
      rt.replace("field_len", width % 256);
      rt.replace("field_dec", width / 256);
    }
    rt.create_from_structure(at(name), at("stru"));
  }

  TempFolder folder;
  ScriptedConsole console;
  testing_support::FaultyFileSystem fs{disk_file_system()};
  Runtime rt{console, fs};
};

TEST_F(RuntimeTest, CreatesTablesFromStructureRecordsDeletedOnesIncluded) {
  rt.create_structure_table(at("stru"));
  // A dec of -1 leaves field_dec blank.
  const std::tuple<const char*, const char*, int, int> records[] = {
      {"line", "C", 5, 14}, {"  nr  ", "c", 6, 0}, {"Count", "N", 6, 2}, {"Stopword", "C", 40, -1}};
  for (const auto& [name, type, len, dec] : records) {
    rt.append_blank();
    rt.replace("field_name", name);
    rt.replace("field_type", type);
    rt.replace("field_len", len);
    if (dec >= 0) rt.replace("field_dec", dec);
  }
  // The first record is marked deleted, yet its field is still created, as the expected LINE field
  // shows.
  rt.go_top();
  rt.mark_deleted();
  rt.create_from_structure(at("made"), at("stru"));
  EXPECT_TRUE(console.reports.empty());
  EXPECT_EQ(rt.record_count(), 0u);
  rt.close();
  // LINE comes out as one character field of width 5 + 14×256 = 3589, and STOPWORD's blank
  // field_dec becomes 0.
  EXPECT_EQ(read_table(at("made.dbf")).fields,
            (std::vector<FieldDef>{{"LINE", 'C', 3589, 0}, {"NR", 'C', 6, 0}, {"COUNT", 'N', 6, 2}, {"STOPWORD", 'C', 40, 0}}));

  rt.use(at("made"));
  // Writing the structure back splits the 3589-wide field again into field_len 5 and field_dec 14.
  // The padded values show field_name is ten characters wide, field_len three and field_dec four.
  rt.write_structure(at("back"));
  rt.use(at("back"));
  EXPECT_THAT(std::vector<std::string>({std::string(rt.field("field_name")), std::string(rt.field("field_len")),
                                        std::string(rt.field("field_dec"))}),
              ElementsAre("LINE      ", "  5", "  14"));
}

TEST_F(RuntimeTest, RefusesToCreateOverAnOpenTableOrAFileThatIsNoTable) {
  // Area 1 keeps open.dbf open while area 2 works, so the first write_structure targets a table
  // that is open in this same runtime.
  make_table("open", {{"a", 3}});
  rt.select(2);
  make_table("other", {{"a", 3}});
  rt.write_structure(at("open"));
  // This file has a table's name but not a table's contents, so the runtime refuses it and leaves
  // its bytes as they were.
  folder.write("notes.dbf", "my notes, not a table");
  rt.write_structure(at("notes"));
  EXPECT_THAT(console.descriptions(),
              ElementsAre("Database 'open.dbf' is already;open in current application",
                          "Cannot create '" + at("notes.dbf") + "';database is already in use by others;or is an invalid database"));
  EXPECT_EQ(folder.read("notes.dbf"), "my notes, not a table");
  // The report carries the name of the calling function, which for a gtest body is TestBody.
  EXPECT_EQ(console.reports[0].number, 901);
  EXPECT_EQ(console.reports[0].procedure, "TestBody");
}

TEST_F(RuntimeTest, RefusesToCreateOverATableThatCannotBeReplaced) {
  make_table("old", {{"a", 3}});
  rt.close();
  std::filesystem::copy_file(at("old.dbf"), at("target.dbf"));
  std::string before = folder.read("target.dbf");
  // Only the rename onto target.dbf fails, and the report calls this a failed delete of the old
  // table.
  fs.fail_op(FileOp::kRename, EPERM, "target.dbf");  // as in a folder whose entries cannot change
  rt.use(at("old"));
  rt.write_structure(at("target"));
  EXPECT_THAT(console.descriptions(),
              ElementsAre("Cannot delete old '" + at("target.dbf") + "';probably insufficient permission"));
  EXPECT_EQ(folder.read("target.dbf"), before);
  // The failing rename leaves no extra file in the folder beside the three tables.
  EXPECT_THAT(folder.files(), ElementsAre("old.dbf", "stru.dbf", "target.dbf"));
}

TEST_F(RuntimeTest, RejectsStructureRecordsThatGiveNoField) {
  struct Case {
    const char* name;
    const char* type;
    int len, dec;
  };
  // Each case is one record that gives no usable field: zero width, zero width with decimals 256,
  // a numeric width of 21, more decimals than a numeric width, the unknown type X, and an empty
  // name.
  const Case cases[] = {{"a", "C", 0, 0}, {"a", "C", 0, 256}, {"a", "N", 21, 0}, {"a", "N", 10, 19}, {"a", "X", 3, 0}, {"", "C", 3, 0}};
  for (const Case& c : cases) {
    console.reports.clear();
    rt.create_structure_table(at("stru"));
    rt.append_blank();
    rt.replace("field_name", c.name);
    rt.replace("field_type", c.type);
    rt.replace("field_len", c.len);
    rt.replace("field_dec", c.dec);
    rt.create_from_structure(at("bad"), at("stru"));
    // Each bad record gives exactly one report, number 901, and leaves no bad.dbf behind.
    ASSERT_EQ(console.reports.size(), 1u) << c.name << c.type << c.len;
    EXPECT_EQ(console.reports[0].number, 901);
    EXPECT_FALSE(folder.exists("bad.dbf"));
  }
  console.reports.clear();
  rt.create_structure_table(at("stru"));
  // Two records share the same field name, and the duplicate is refused with a single report.
  for (int i = 0; i < 2; ++i) {
    rt.append_blank();
    rt.replace("field_name", "twice");
    rt.replace("field_type", "C");
    rt.replace("field_len", 3);
  }
  rt.create_from_structure(at("bad"), at("stru"));
  EXPECT_EQ(console.reports.size(), 1u);
}

TEST_F(RuntimeTest, ReplaceFitsValuesAndReportsWhatIsLost) {
  rt.create_structure_table(at("stru"));
  rt.append_blank();
  // field_name is C10, so the 28-character text is cut to its first ten characters and reported as
  // number 205, with its trimmed length and the field's size.
  rt.replace("field_name", "this name is longer than ten");
  // field_len is N3, so 1234.5 rounds to 1235; that is four digits, so the field is left blank and
  // the loss is reported.
  rt.replace("field_len", 1234.5);
  // field_dec is N4, so -3.456 becomes -3 in four columns; dropping the decimals is not reported.
  rt.replace("field_dec", -3.456);
  EXPECT_EQ(rt.field("field_name"), "this name ");
  EXPECT_EQ(rt.field("field_len"), "   ");  // blanks: the number does not fit
  EXPECT_EQ(rt.field("field_dec"), "  -3");
  EXPECT_THAT(console.descriptions(),
              ElementsAre("Character field overflow, loosing data;'this name is longer ...' trimmed lenght=28 > C10.0 field",
                          "Numeric field overflow, loosing data;value 1235 > N3.0 field"));
  EXPECT_EQ(console.reports[0].number, 205);
  console.reports.clear();
  // The text is exactly ten characters before its trailing blanks, so nothing is lost and nothing
  // is reported.
  rt.replace("field_name", "ten chars!     ");  // only blanks are cut
  rt.replace("field_len", 999);
  EXPECT_TRUE(console.reports.empty());
  EXPECT_EQ(rt.field("field_len"), "999");
}

TEST_F(RuntimeTest, AnIndexOrdersWalksSeeksFollowsAppendsAndSurvivesPack) {
  make_table("w", {{"word", 10}});
  // Records 1 to 7 hold there, the, then, The, the, theory followed by a tab, and a blank.
  for (const char* word : {"there", "the", "then", "The", "the", "theory\t", ""}) {
    rt.append_blank();
    rt.replace("word", word);
  }
  rt.index_on("word", at("w"));
  std::vector<uint32_t> order;
  for (rt.go_top(); !rt.eof(); rt.skip()) order.push_back(rt.recno());
  // Keys sort by byte: the blank comes first and upper-case The comes before lower case. The two
  // equal "the" keys follow record number, 2 then 5.
  EXPECT_THAT(order, ElementsAre(7, 4, 2, 5, 3, 6, 1));  // "then" before "theory\t"

  struct Seek {
    const char* value;
    uint32_t recno;
  };
  // A seek lands on the first key that starts with the value, so theo reaches record 6 and the
  // blank value reaches record 7. A miss leaves recno 0 and found false. Matching is
  // case-sensitive, so The finds 4, not 2.
  const Seek seeks[] = {{"the", 2}, {"then", 3}, {"theo", 6}, {"x", 0}, {"", 7}, {"th e", 0}, {"The", 4}};
  for (const Seek& s : seeks) {
    rt.seek(s.value);
    EXPECT_EQ(rt.recno(), s.recno) << s.value;
    EXPECT_EQ(rt.found(), s.recno != 0) << s.value;
  }

  // The appended record joins the open index. The still comes second, because T sorts before a by
  // byte.
  rt.append_blank();
  rt.replace("word", "a");
  rt.go_top();
  rt.skip();
  EXPECT_EQ(rt.recno(), 4u);  // "The" sorts before "a"
  rt.seek("a");
  EXPECT_EQ(rt.recno(), 8u);

  // Record 2 is marked deleted, is still found by seek, and is then removed by pack.
  rt.seek("the");
  rt.mark_deleted();
  rt.seek("the");  // a marked record is still found
  EXPECT_EQ(rt.recno(), 2u);
  rt.pack();
  order.clear();
  for (rt.go_top(); !rt.eof(); rt.skip()) order.push_back(rt.recno());
  // Pack renumbers old records 3 to 8 as 2 to 7. The order blank, The, a, the, then, theory, there
  // therefore reads 6, 3, 7, 4, 2, 5, 1, showing the index followed the renumbering.
  EXPECT_THAT(order, ElementsAre(6, 3, 7, 4, 2, 5, 1));  // renumbered by the pack, still in word order
  EXPECT_TRUE(console.reports.empty());
}

// An index asked for again is opened, not built, only while neither the table nor
// the index file has changed since it was built; in every case the order is right.
TEST_F(RuntimeTest, AnIndexBuiltEarlierIsUsedAgainOnlyWhileItsTableIsUnchanged) {
  // An index that is opened again keeps its inode, while one built anew gets another.
  auto inode = [&](const std::string& name) {
    struct stat st {};
    ::stat(at(name).c_str(), &st);
    return st.st_ino;
  };
  auto words_in_order = [&] {
    std::vector<std::string> words;
    for (rt.go_top(); !rt.eof(); rt.skip()) words.push_back(trim(rt.field("word")));
    return words;
  };
  // Overwrites one byte of the last record's word and moves the modification time one second on,
  // leaving the access time as it was.
  auto change_outside = [&] {  // same size, another time stamp: what another program leaves
    std::string path = at("t.dbf");
    FILE* f = std::fopen(path.c_str(), "r+b");
    struct stat st {};
    ::stat(path.c_str(), &st);
    // A record is 14 bytes: a deletion flag, ten bytes of word and three of n. From the end,
    // stepping back one trailing byte and then 14 reaches the last record, and one more byte
    // passes its flag to the first letter of fig.
    std::fseek(f, static_cast<long>(st.st_size) - 1 - 14 + 1, SEEK_SET);  // "fig" -> "aig"
    std::fputc('a', f);
    std::fclose(f);
    struct timespec times[2] = {{0, UTIME_OMIT}, {st.st_mtim.tv_sec + 1, st.st_mtim.tv_nsec}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  };
  struct timespec built_at {};
  // Puts t.dbf's modification time back to its value at build, so only the file's contents tell of
  // the change.
  auto same_instant = [&] {  // a change in the same tick of the file system's clock
    struct timespec times[2] = {{0, UTIME_OMIT}, built_at};
    ::utimensat(AT_FDCWD, at("t.dbf").c_str(), times, 0);
  };
  struct Case {
    const char* between;
    std::function<void()> act;
    std::vector<std::string> order;
    bool used_again;
  };
  // Each case gives what happens between build and reuse, the expected word order after index_on,
  // and whether the built index file was kept.
  const Case cases[] = {
      {"nothing", [] {}, {"apple", "fig", "pear"}, true},
      {"the key changed", [&] { rt.use(at("t")); rt.go_top(); rt.replace("word", "zucchini"); },
       {"apple", "fig", "zucchini"}, false},
      {"the key changed in the same instant",
       [&] { rt.use(at("t")); rt.go_top(); rt.replace("word", "apricot"); rt.close(); same_instant(); },
       {"apple", "apricot", "fig"}, false},
      {"another field changed", [&] { rt.use(at("t")); rt.replace("n", "9"); }, {"apple", "fig", "pear"}, false},
      {"a record appended", [&] { rt.use(at("t")); rt.append_blank(); rt.replace("word", "date"); },
       {"apple", "date", "fig", "pear"}, false},
      {"a record packed away", [&] { rt.use(at("t")); rt.go_top(); rt.mark_deleted(); rt.pack(); },
       {"apple", "fig"}, false},
      {"the index erased", [&] { rt.erase(at("w.lxi")); }, {"apple", "fig", "pear"}, false},
      {"the table changed by another program", change_outside, {"aig", "apple", "pear"}, false},
      {"the table made again", [&] {
         rt.erase(at("t.dbf"));
         make_table("t", {{"word", 10}, {"n", 3}});
         for (const char* word : {"kiwi", "fig", "pear"}) { rt.append_blank(); rt.replace("word", word); }
       }, {"fig", "kiwi", "pear"}, false},
  };
  for (const Case& c : cases) {
    // Every pass starts from a fresh t holding pear, apple and fig, with an index built on word;
    // all of it is closed before the act.
    make_table("t", {{"word", 10}, {"n", 3}});
    for (const char* word : {"pear", "apple", "fig"}) {
      rt.append_blank();
      rt.replace("word", word);
    }
    rt.index_on("word", at("w"));
    ino_t built = inode("w.lxi");
    ::link(at("w.lxi").c_str(), at("held").c_str());  // a new file cannot get the built one's inode
    struct stat st {};
    ::stat(at("t.dbf").c_str(), &st);
    // Records t.dbf's modification time at build, for same_instant to restore.
    built_at = st.st_mtim;
    rt.close_all();
    c.act();
    rt.close_all();
    rt.use(at("t"));
    rt.index_on("word", at("w"));
    EXPECT_EQ(words_in_order(), c.order) << c.between;
    // The same inode means the index was opened rather than built again.
    EXPECT_EQ(inode("w.lxi") == built, c.used_again) << c.between;
    rt.close_all();
    // The table and the extra link are removed, so the next pass builds on fresh files.
    rt.erase(at("t.dbf"));
    ::unlink(at("held").c_str());
  }
  // Another key into the same file is a new index.
  make_table("t", {{"word", 10}, {"n", 3}});
  for (const char* n : {"2", "1"}) {
    rt.append_blank();
    rt.replace("n", n);
  }
  rt.index_on("word", at("w"));
  // A second key into w takes over from the word index. Both records have blank words, and
  // ordering by n puts record 2 (n = 1) before record 1 (n = 2).
  rt.index_on("n", at("w"));
  std::vector<uint32_t> order;
  for (rt.go_top(); !rt.eof(); rt.skip()) order.push_back(rt.recno());
  EXPECT_THAT(order, ElementsAre(2, 1));
  EXPECT_TRUE(console.reports.empty());
}

TEST_F(RuntimeTest, CopiesInIndexOrderAndAppendsByFieldName) {
  make_table("src", {{"nr", 6}, {"line", 30}});
  // The second line is 25 x's, wider than narrow's line field used later.
  for (const std::string& line : {std::string("b"), std::string(25, 'x'), std::string("a")}) {
    rt.append_blank();
    rt.replace("line", line);
    rt.replace("nr", "1");
  }
  rt.index_on("line", at("src"));
  // copy_to writes records in the active index's order: a, then b, then the x's.
  rt.copy_to(at("sorted"));
  EXPECT_THAT(column(read_table(at("sorted.dbf")), "LINE"), ElementsAre("a", "b", std::string(25, 'x')));

  rt.select(2);
  make_table("narrow", {{"line", 20}, {"other", 2}});
  // The append is refused because src is still open in area 1.
  rt.append_from(at("src"));  // refused while the source is open elsewhere
  EXPECT_THAT(console.descriptions(), ElementsAre("Database 'src.dbf' is already;open in current application"));
  console.reports.clear();
  rt.select(1);
  rt.close();
  rt.select(2);
  // With src closed, its records come in record order and are matched by field name. The 25 x's
  // are cut to narrow's 20 with one report.
  rt.append_from(at("src"));
  EXPECT_EQ(rt.record_count(), 3u);
  EXPECT_THAT(console.descriptions(),
              ElementsAre("Character field overflow, loosing data;'xxxxxxxxxxxxxxxxxxxx...' trimmed lenght=25 > C20.0 field"));
  rt.close();
  EXPECT_THAT(column(read_table(at("narrow.dbf")), "LINE"), ElementsAre("b", std::string(20, 'x'), "a"));
}

TEST_F(RuntimeTest, ExportsFixedColumnTextAndReportsAFileThatCannotBeMade) {
  rt.create_structure_table(at("stru"));
  rt.append_blank();
  rt.replace("field_name", "ab");
  rt.replace("field_len", 7);
  rt.append_blank();  // field_len and field_dec left blank: they export as 0
  // export_text adds .txt to the name and writes each record as its fields side by side at full
  // width, each line ending in CR LF.
  rt.export_text(at("out"));
  // FIELD_NAME 10, FIELD_TYPE 1, FIELD_LEN 3, FIELD_DEC 4 side by side.
  EXPECT_EQ(folder.read("out.txt"), "ab" + std::string(9, ' ') + "  7   0\r\n" + std::string(11, ' ') + "  0   0\r\n");
  // A directory named dir.txt stands where the text file would go, so the export fails with an
  // input/output report that names the file.
  std::filesystem::create_directory(at("dir.txt"));
  rt.export_text(at("dir.txt"));
  // Import also adds .txt, and the missing file gives the second report.
  rt.import_text(at("missing"));
  ASSERT_EQ(console.reports.size(), 2u);
  EXPECT_EQ(console.reports[0].kind, ErrorKind::kInputOutput);
  EXPECT_EQ(console.reports[0].description, "file '" + at("dir.txt") + "'");
  EXPECT_EQ(console.reports[1].description, "file '" + at("missing.txt") + "'");
}

TEST_F(RuntimeTest, ImportsFixedColumnTextIntoCharacterAndNumericFields) {
  // FIELD_NAME 10, FIELD_TYPE 1, FIELD_LEN N3, FIELD_DEC N4; a line may end early.
  folder.write("in.txt", "cd        N  7   2\nef        C5\ngh        Cx\n\nlongername9Z1234567\n");
  rt.create_structure_table(at("stru"));
  // Each line is cut at fixed columns. "ef C5" ends inside field_len, which reads 5, and leaves
  // field_dec blank. "Cx" makes field_len 0, and an empty line gives an all-blank record. The last
  // line reads Z12 for field_len, giving 0, and 3456 for field_dec, with its final 7 falling past
  // the fields.
  rt.import_text(at("in"));
  std::vector<std::string> rows;
  for (rt.go_top(); !rt.eof(); rt.skip()) {
    rows.push_back(std::string(rt.field("field_name")) + "|" + std::string(rt.field("field_type")) + "|" +
                   std::string(rt.field("field_len")) + "|" + std::string(rt.field("field_dec")));
  }
  EXPECT_THAT(rows, ElementsAre("cd        |N|  7|   2", "ef        |C|  5|    ", "gh        |C|  0|    ",
                                "          | |   |    ", "longername|9|  0|3456"));
  // None of these irregular lines is reported.
  EXPECT_TRUE(console.reports.empty());
}

TEST_F(RuntimeTest, EraseLeavesOpenTablesAndFilesThatAreNoTables) {
  make_table("kept", {{"a", 1}});
  folder.write("notes.dbf", "not a table");
  folder.write("gone.txt", "x");
  // Names match regardless of case: KEPT.DBF reaches the open kept.dbf, which is left alone, and
  // GONE.TXT removes gone.txt.
  rt.erase(at("KEPT.DBF"));
  rt.erase(at("notes.dbf"));
  rt.erase(at("GONE.TXT"));
  // Erasing a file that is not there is no failure and gives no report.
  rt.erase(at("absent.dbf"));
  EXPECT_TRUE(folder.exists("kept.dbf"));
  EXPECT_TRUE(folder.exists("notes.dbf"));
  EXPECT_FALSE(folder.exists("gone.txt"));
  EXPECT_TRUE(console.reports.empty());
}

TEST_F(RuntimeTest, AbortEndsTheRunAndIgnoreReturnsWithoutTheWork) {
  rt.use(at("missing"));
  // Once the failure is ignored, use leaves the area with no table, at end of file.
  EXPECT_TRUE(rt.eof());
  // The report carries the line of the call, which is the use two lines above.
  EXPECT_EQ(console.reports.at(0).line, __LINE__ - 2);
  console.abort_next = true;
  // When abort is chosen, the runtime throws RunAborted out of the operation.
  EXPECT_THROW(rt.use(at("missing")), RunAborted);
}

// An ignored failure is one report, and the operation leaves the area as it found it.
TEST_F(RuntimeTest, AFailedIndexOrPackIsOneReportAndMovesNothing) {
  make_table("t", {{"w", 3}});
  for (const char* w : {"c", "a", "b"}) {
    rt.append_blank();
    rt.replace("w", w);
  }
  rt.go_top();
  rt.skip();
  // Every file creation fails with ENOSPC from here until fs.clear.
  fs.fail_op(FileOp::kCreate, ENOSPC);  // no file can be made: the index cannot be written
  rt.index_on("w", at("w"));
  EXPECT_EQ(console.reports.size(), 1u);
  // The record pointer stays on record 2, and no w.lxi is made.
  EXPECT_EQ(rt.recno(), 2u);
  EXPECT_FALSE(folder.exists("w.lxi"));
  fs.clear();
  rt.index_on("w", at("w"));
  EXPECT_EQ(rt.recno(), 2u);  // "a", the first in the new order
  EXPECT_EQ(rt.field("w"), "a  ");

  // Area 2 holds no table, so pack and index_on each give one report, the second and third.
  rt.select(2);  // no table here
  rt.pack();
  rt.index_on("w", at("other"));
  EXPECT_EQ(console.reports.size(), 3u);
  EXPECT_EQ(console.reports[1].description, "Work area 2 not in use");
  EXPECT_EQ(console.reports[2].description, "Work area 2 not in use");
}

// Memory that cannot be had inside an operation is a report like any other failure.
TEST(RuntimeMemory, MemoryThatCannotBeHadIsReported) {
  // Every member answers with ENOENT or a fixed value, except status, which throws bad_alloc. use
  // turns that exception into report 5300 instead of letting it escape.
  class NoMemory final : public FileSystem {
   public:
    int open(const std::string&, OpenMode, std::unique_ptr<File>&) override { return ENOENT; }
    int create_unnamed(const std::string&, std::unique_ptr<File>&) override { return ENOENT; }
    int rename(const std::string&, const std::string&) override { return ENOENT; }
    int remove(const std::string&) override { return ENOENT; }
    int list(const std::string&, std::vector<std::string>&) override { return ENOENT; }
    int sync_folder(const std::string&) override { return ENOENT; }
    int status(const std::string&, FileStatus&) override { throw std::bad_alloc(); }
    long process() override { return 1; }
    bool process_running(long) override { return false; }
    bool unfinished(const std::string&) override { return false; }
  };
  NoMemory fs;
  ScriptedConsole console;
  Runtime rt(console, fs);
  rt.use("anything");
  ASSERT_EQ(console.reports.size(), 1u);
  EXPECT_EQ(console.reports[0].number, 5300);
  EXPECT_EQ(console.reports[0].description, "Not enough memory");
}

// A value read from a field keeps its bytes whatever the table does next.
TEST_F(RuntimeTest, AFieldValueKeepsItsBytes) {
  make_table("t", {{"w", 3}});
  rt.append_blank();
  rt.replace("w", "one");
  // first holds the bytes as read, so changing the record and growing the table to 20001 records
  // leaves it reading one.
  FieldValue first = rt.field("w");
  rt.replace("w", "two");
  for (int i = 0; i < 20000; ++i) rt.append_blank();  // the table's buffers move and grow
  rt.go_top();
  EXPECT_EQ(first, "one");
  EXPECT_EQ(rt.field("w"), "two");
}

// The runtime dates the tables it creates and changes by the clock it is given, asked
// at each write: a run across midnight dates what it writes after it by the new day.
TEST(RuntimeClock, TablesAreDatedByTheClockTheRuntimeIsGiven) {
  TempFolder folder;
  ScriptedConsole console;
  Date today{2024, 2, 29};
  // kDefaultIndexMemory fills the index-memory argument, and the clock after it reads today by
  // reference on every call.
  Runtime rt(console, disk_file_system(), kDefaultIndexMemory, [&] { return today; });
  // Returns the three header bytes after the first one, where the table's date is kept.
  auto date_of = [&](const std::string& name) { return folder.read(name).substr(1, 3); };
  rt.create_structure_table(folder / "stru");
  EXPECT_EQ(date_of("stru.dbf"), "\x7C\x02\x1D");
  // The day changes before the structure table's next writes, and the date check after close shows
  // those writes carry the new day.
  today = {2024, 3, 1};
  rt.append_blank();
  rt.replace("field_name", "word");
  rt.replace("field_type", "C");
  rt.replace("field_len", 10);
  rt.close();
  EXPECT_EQ(date_of("stru.dbf"), std::string("\x7C\x03\x01", 3));
  // A table made from the structure, and later a copy, each take the clock's day at the moment
  // they are written.
  rt.create_from_structure(folder / "words", folder / "stru");
  EXPECT_EQ(date_of("words.dbf"), std::string("\x7C\x03\x01", 3));
  today = {2024, 12, 31};
  rt.copy_to(folder / "copy");
  EXPECT_EQ(date_of("copy.dbf"), "\x7C\x0C\x1F");
  EXPECT_TRUE(console.reports.empty());
}

}  // namespace
}  // namespace platform
