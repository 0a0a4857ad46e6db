/*
 * Checks how values and responses become terminal text, from single numbers up to whole responses.
 * Numbers and JSON values are first turned into text, Table then aligns tab-separated cells in
 * columns, and PrintFormatted picks a layout by the type of the response. The table and response
 * tests write to captured streams and compare the whole output, spaces included. Table holds lines
 * back while their column widths can still grow, so most of its tests have to call flush before
 * they look at the output.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "captured_streams.h"
#include "render/print.h"
#include "render/table.h"
#include "render/text.h"

using namespace tavori;
using namespace tavori::render;

namespace {

// A number gets the fewest digits that read back as the same double, so 0.1 + 0.2 needs 17 of
// them. The exponent form starts at a million and below 0.0001: 123456 and 0.0001 stay plain,
// while 1e6 gives "1e+06" and 1e-05 stays as it is. The exponent has at least two digits, and
// negative zero keeps its sign.
TEST(RenderTextTest, NumbersInShortestForm) {
  struct Case {
    double number;
    const char* text;
  } cases[] = {
      {42, "42"},
      {2.5, "2.5"},
      {123456, "123456"},
      {0.0001, "0.0001"},
      {1e6, "1e+06"},
      {100000, "100000"},
      {1234567, "1.234567e+06"},
      {1e-05, "1e-05"},
      {-1.5, "-1.5"},
      {0, "0"},
      {1e21, "1e+21"},
      {1.5e300, "1.5e+300"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-1234567.5, "-1.2345675e+06"},
      {-0.0, "-0"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {0.000123, "0.000123"},
      {123456.5, "123456.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatNumber(c.number), c.text) << c.number;
}

// A string prints without quotes or escapes, and null prints as <nil> at any depth. Map keys come
// in byte order, which puts "B" before "a". A whole number of a million or more takes the exponent
// form here too.
TEST(RenderTextTest, DefaultTextFormOfValues) {
  struct Case {
    const char* json;
    const char* text;
  } cases[] = {
      {R"("plain \"text\"")", R"(plain "text")"},
      {"null", "<nil>"},
      {"true", "true"},
      {"1000000", "1e+06"},
      {R"(["a", 1, null, []])", "[a 1 <nil> []]"},
      {R"({"b": 2, "a": {"z": [1, 2]}, "B": {}})", "map[B:map[] a:map[z:[1 2]] b:2]"},
      {"{}", "map[]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textForm(json::Value::parse(c.json)), c.text) << c.json;
  }
}

TEST(RenderTableTest, ColumnsAlignInBlocksAndLastCellIsNeverPadded) {
  rig::CapturedStreams out;
  // A column is as wide as its widest cell plus two spaces. In the first block that is 4 + 2 for
  // "aaaa" and 2 + 2 for "bb", so "a" is followed by five spaces.
  Table table(out.streams().out);
  table.write("a\tbb\tc\n");
  table.write("aaaa\tb\tccccccc\n");
  table.write("x\n");  // ends the block of every column
  table.write("é\tz\n");
  // Only a cell that ends in a tab counts for a column's width. The first column is 1 + 2 wide
  // because of "é"; the second holds just this line's empty cell, as "z" is the last of its line,
  // and is 0 + 2 wide. Hence the five spaces before "end".
  table.write("\t\tend\n");
  table.flush();
  EXPECT_EQ(out.out(),
            "a     bb  c\n"
            "aaaa  b   ccccccc\n"
            "x\n"
            "é  z\n"  // widths count characters, not bytes
            "     end\n");
}

TEST(RenderTableTest, SingleCellLineFlushesEverythingBeforeIt) {
  rig::CapturedStreams out;
  Table table(out.streams().out);
  table.write("a\tb\n");
  // Nothing is out yet, because a later line could still widen the first column. A line with a
  // single cell ends that column, so the lines before it and the line itself can be written
  // without a flush.
  EXPECT_EQ(out.out(), "");
  table.write("single\n");
  EXPECT_EQ(out.out(), "a  b\nsingle\n");
}

// Lines as they come in pieces, with the layout each gives.
TEST(RenderTableTest, LayoutOfRaggedAndUnusualLines) {
  // Each case is a list of writes and the exact output after a flush. In the case of the short
  // line, "55555" sets the first column to 5 + 2 in the three lines, but "6" ends its line, so
  // "22" and "8" are in separate blocks and get widths of 2 + 2 and 1 + 2. In the case of the last
  // line that ends in a tab, "ccc" neither widens the column nor gets padding.
  struct Case {
    const char* what;
    // The pieces need not be whole lines: a cell may begin in one write and end in the next, as
    // "ab" and "c\td" give the cell "abc".
    std::vector<std::string> writes;
    std::string out;
  } cases[] = {
      {"ragged lines",
       {"a\tbbb\tc\td\n", "aa\tb\n", "aaa\tb\tcc\td\n", "a\tb\tc\n"},
       "a    bbb  c  d\n"
       "aa   b\n"
       "aaa  b  cc  d\n"
       "a    b  c\n"},
      {"a short line splits the blocks of the columns it lacks",
       {"1\t22\t333\t4\n", "55555\t6\n", "7\t8\t9\t10\n"},
       "1      22  333  4\n"
       "55555  6\n"
       "7      8  9  10\n"},
      {"empty cells",
       {"\t\t\n", "\tx\n", "yyyy\t\tz\n", "\t\n"},
       "        \n"
       "      x\n"
       "yyyy    z\n"
       "      \n"},
      {"one-cell lines between blocks",
       {"a\tb\n", "\n", "ccc\td\n", "e\n", "f\tgggg\n"},
       "a  b\n"
       "\n"
       "ccc  d\n"
       "e\n"
       "f  gggg\n"},
      {"a form feed ends the line and the alignment",
       {"a\tb\fcccc\td\n", "e\tf\n"},
       "a  b\n"
       "cccc  d\n"
       "e     f\n"},
      {"a vertical tab ends a cell",
       {"a\vbb\vc\n", "dddd\ve\vf\n"},
       "a     bb  c\n"
       "dddd  e   f\n"},
      {"unterminated last line", {"a\tb\n", "ccc\td"}, "a    b\nccc  d"},
      {"unterminated last line ending in a tab", {"a\tb\n", "ccc\t"}, "a  b\nccc"},
      {"cells split across writes", {"ab", "c\td", "ef\n", "g\th\n"}, "abc  def\ng    h\n"},
      {"a code point or an invalid byte is one column",
       {"\xc3\xa9\xc3\xa9\tx\n", "\xff\xfe\xfd\ty\n", "ab\tz\n"},
       "\xc3\xa9\xc3\xa9   x\n"
       "\xff\xfe\xfd  y\n"
       "ab   z\n"},
  };
  for (const Case& c : cases) {
    rig::CapturedStreams out;
    // A new table for each case, since cells and widths carry over from one write to the next.
    Table table(out.streams().out);
    for (const std::string& text : c.writes) table.write(text);
    // Writes what is still held back, including a last line without a newline.
    table.flush();
    EXPECT_EQ(out.out(), c.out) << c.what;
  }
}

// A column is a level of nesting for nothing: a line of any number of cells is laid out
// without running out of stack.
TEST(RenderTableTest, LinesOfHundredsOfThousandsOfCells) {
  // An even count, so the last cell has an odd index and is "bb" in the first line, without
  // padding.
  constexpr int kCells = 300000;
  std::string wide;
  std::string narrow;
  std::string expected;
  for (int i = 0; i < kCells; ++i) {
    // Widths of one and two alternate, so neighbouring columns differ and a width applied to the
    // wrong column would show.
    const char* cell = i % 2 ? "bb" : "a";
    wide += cell;
    narrow += "c";
    if (i + 1 < kCells) {
      wide += '\t';
      narrow += '\t';
    }
  }
  // The first of the two lines sets each column's width; the second pads to it.
  for (int i = 0; i < kCells; ++i) expected += i + 1 < kCells ? (i % 2 ? "bb  " : "a  ") : "bb";
  expected += '\n';
  // The "c" cells are padded to the first line's widths: 1 + 2 in even columns, 2 + 2 in odd ones.
  // The last cell stays bare.
  for (int i = 0; i < kCells; ++i) expected += i + 1 < kCells ? (i % 2 ? "c   " : "c  ") : "c";
  expected += '\n';
  rig::CapturedStreams out;
  Table table(out.streams().out);
  table.write(wide + "\n" + narrow + "\n");
  table.flush();
  EXPECT_EQ(out.out(), expected);
}

// Makes a response as the decoder would hand it over: the payload stays JSON text, while the
// fields are parsed at once. An empty payload stands for a response that is absent, which differs
// from the text "null".
wire::CliResponse response(std::string type, std::string payload, std::string fields = "[]",
                           std::string resourceName = "") {
  wire::CliResponse resp;
  resp.type = std::move(type);
  resp.response = std::move(payload);
  resp.fields = json::Value::parse(fields);
  resp.resourceName = std::move(resourceName);
  return resp;
}

TEST(RenderPrintTest, PrintFormattedByType) {
  // Header rules have one dash per byte, so "né" gets three, though its column is padded by
  // characters. A null row shows <nil> under each header. A list's title is the resource name plus
  // "s", its items are numbered from 1, and null counts as an empty list. A dict is sorted by key.
  // An actionsstore without an image_url stops after its name line, even before the actions
  // heading.
  struct Case {
    const char* what;
    wire::CliResponse resp;
    std::string out;
    // Used by one case: a string response whose payload is not a string goes here as raw JSON, and
    // that is not an error.
    std::string err;
    std::string error;  // the returned error's text, "" for none
  } cases[] = {
      {"string", response("string", R"("hello \"you\"")"), "hello \"you\"\n", "", ""},
      {"string null", response("string", "null"), "\n", "", ""},
      {"string not a string", response("string", R"({"a": 1})"), "", R"({"a": 1})", ""},
      {"string absent", response("string", ""), "", "", ""},
      {"unknown type", response("String", R"("x")"), "", "", "unknown response type: String"},
      {"empty type", response("", R"("x")"), "", "", "unknown response type: "},
      {"columns",
       response("columns", R"([{"name":"a","status":"ok"},{"name":"bbbbbb"}])",
                R"(["name","status"])"),
       "name    status\n"
       "----    ------\n"
       "a       ok\n"
       "bbbbbb  <nil>\n",
       "", ""},
      {"columns numbers and null rows",
       response("columns", R"([{"id":1000000,"ok":true},null])", R"(["id","ok"])"),
       "id     ok\n--     --\n1e+06  true\n<nil>  <nil>\n", "", ""},
      {"columns empty fields", response("columns", R"([{"a":1},{}])"), "\n\n\n\n", "", ""},
      {"columns empty array", response("columns", "[]", R"(["name"])"), "name\n----\n", "", ""},
      {"columns accented header", response("columns", R"([{"nom":"é"}])", R"(["né","nom"])"),
       "né     nom\n---    ---\n<nil>  é\n", "", ""},
      {"columns not an array", response("columns", R"({"a":1})", R"(["a"])"), "", "",
       "response of type columns failed unmarshalling as a []map[string]any: json: cannot "
       "unmarshal object into array ({\"a\":1})"},
      {"columns absent", response("columns", ""), "", "",
       "response of type columns failed unmarshalling as a []map[string]any: unexpected end of "
       "JSON input ()"},
      {"list", response("list", R"(["deploy","build"])", "[]", "workflow"),
       "workflows\n---------\n1  deploy\n2  build\n", "", ""},
      {"list empty name and null", response("list", "null"), "s\n-\n", "", ""},
      {"list of ten", response("list", "[0,0,0,0,0,0,0,0,0,0]", "[]", "policy"),
       "policys\n-------\n1   0\n2   0\n3   0\n4   0\n5   0\n6   0\n7   0\n8   0\n9   0\n10  0\n",
       "", ""},
      {"list not an array", response("list", "5"), "", "",
       "response of type list failed unmarshalling as a []any: json: cannot unmarshal number "
       "into array (5)"},
      {"dict", response("dict", R"({"name":"db","created":1700000000,"id":"x"})"),
       "created  1.7e+09\nid       x\nname     db\n", "", ""},
      {"dict null", response("dict", "null"), "", "", ""},
      {"dict not an object", response("dict", "[]"), "", "",
       "response of type dict failed unmarshalling as a map[string]any: json: cannot unmarshal "
       "array into object ([])"},
      {"actionsstore whole",
       response("actionsstore",
                R"({"image_url":"reg/img:1","metadata":{"registered_actions":["a","b"]}})", "[]",
                "store"),
       "action store name is: [store]\nurl is: reg/img:1\nactions\n-------\na\nb\n", "", ""},
      {"actionsstore without url", response("actionsstore", R"({"metadata":{}})", "[]", "s"),
       "action store name is: [s]\n", "", ""},
      {"actionsstore without actions",
       response("actionsstore", R"({"image_url":"u","metadata":{}})", "[]", "s"),
       "action store name is: [s]\nurl is: u\nactions\n-------\n", "", ""},
      {"actionsstore null", response("actionsstore", "null", "[]", "s"),
       "action store name is: [s]\n", "", ""},
      {"actionsstore broken", response("actionsstore", "[1]", "[]", "s"), "", "", ""},
  };
  for (const Case& c : cases) {
    rig::CapturedStreams captured;
    Result<void> printed = PrintFormatted(c.resp, {captured.streams().out, captured.streams().err});
    EXPECT_EQ(captured.out(), c.out) << c.what;
    EXPECT_EQ(captured.err(), c.err) << c.what;
    // A success is compared as "", so a case that expects no error fails if one is returned, and
    // its message is shown.
    EXPECT_EQ(printed ? "" : printed.error().message, c.error) << c.what;
  }
}

}  // namespace
