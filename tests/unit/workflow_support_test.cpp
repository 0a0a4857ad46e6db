/*
 * Checks with two tables how key=value arguments become a variable map and how a file path becomes
 * a default workflow name. Each row holds an input and the exact text expected, and a failed parse
 * is compared by its full error line. The rows do not depend on each other, so they can be
 * reordered or extended freely.
 */
#include "commands/workflow_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tavori;
using namespace tavori::commands;

namespace {

// A map as key=value lines, so that a case reads as text.
std::string lines(const Variables& variables) {
  // The brackets make empty keys and values and outer spaces visible. The lines follow the map's
  // order, not the arguments': "b=2" then "a=1" prints a first.
  std::string text;
  for (const auto& [key, value] : variables) text += "[" + key + "]=[" + value + "]\n";
  return text;
}

TEST(WorkflowSupportTest, ParseVariables) {
  // An item needs exactly one "=", so both "abc" and "a=b=c" are refused, while either side may be
  // empty. Keys are compared as they stand: "a", "A" and "a " are three variables, but two empty
  // keys are a duplicate.
  struct Case {
    std::vector<std::string> values;
    std::string outcome;  // the variables as lines, or the error line
  } cases[] = {
      {{}, ""},
      {{"a=1", "b=2"}, "[a]=[1]\n[b]=[2]\n"},
      {{"b=2", "a=1"}, "[a]=[1]\n[b]=[2]\n"},
      {{"="}, "[]=[]\n"},
      {{"k="}, "[k]=[]\n"},
      {{"=v"}, "[]=[v]\n"},
      {{" a = b "}, "[ a ]=[ b ]\n"},
      {{"msg=hello, \"world\""}, "[msg]=[hello, \"world\"]\n"},
      {{"a=b=c"}, "[ERROR] Invalid variable: a=b=c, should be in format key=value"},
      {{"abc"}, "[ERROR] Invalid variable: abc, should be in format key=value"},
      {{""}, "[ERROR] Invalid variable: , should be in format key=value"},
      {{"a=1", "a=2"}, "[ERROR] Duplicate variable: a"},
      {{"a=", "a=2"}, "[ERROR] Duplicate variable: a"},
      {{"=", "=x"}, "[ERROR] Duplicate variable: "},
      {{"a=1", "A=1", "a =1"}, "[A]=[1]\n[a]=[1]\n[a ]=[1]\n"},
      // the first broken value stops the reading
      {{"x", "a=1", "a=2"}, "[ERROR] Invalid variable: x, should be in format key=value"},
      {{"a=1", "a=2", "x"}, "[ERROR] Duplicate variable: a"},
  };
  for (const Case& c : cases) {
    Result<Variables> variables = parseVariables(c.values);
    std::string got = variables ? lines(*variables) : variables.error().message;
    // Braces tell no arguments, shown as nothing, from one empty argument, shown as "{}".
    std::string given;
    for (const std::string& value : c.values) given += "{" + value + "}";
    EXPECT_EQ(got, c.outcome) << given;
  }
}

TEST(WorkflowSupportTest, DefaultWorkflowName) {
  // The name is the path's last element, without trailing slashes, less its last extension:
  // "a//b.c" gives "b" and "backup.tar.gz" gives "backup.tar". A name that is all extension
  // becomes empty, as with ".yaml". The empty path gives ".", although the path "." itself gives
  // an empty name.
  struct Case {
    std::string path;
    std::string name;
  } cases[] = {
      {"flows/deploy.yaml", "deploy"},
      {"deploy.yaml", "deploy"},
      {"backup.tar.gz", "backup.tar"},
      {".yaml", ""},
      {"flows/.yaml", ""},
      {"deploy", "deploy"},
      {"/abs/path/deploy.yml", "deploy"},
      {"flows.d/deploy", "deploy"},  // a dot before the last "/" is no extension
      {"flows/deploy.", "deploy"},
      {"flows/deploy/", "deploy"},
      {"flows/deploy.yaml/", "deploy.yaml"},  // the trailing "/" ends the extension search
      {"a//b.c", "b"},
      {"", "."},
      {"/", "/"},
      {"///", "/"},
      {".", ""},
      {"..", "."},
      {"my flow.v2.yaml", "my flow.v2"},
      {"déploiement.yaml", "déploiement"},
  };
  for (const Case& c : cases) EXPECT_EQ(defaultWorkflowName(c.path), c.name) << c.path;
}

}  // namespace
