/*
 * Checks how the text of a workflow file becomes a workflow or a reason for refusing it. The text
 * goes through parseWorkflowText, and the tests compare one string either way: the workflow
 * written back by toJson, or the error message. Valid JSON files are compared with literal catalog
 * forms and valid YAML files with the workflow of an equivalent JSON text, which holds both
 * formats to the same defaults. The remaining tests cover a caller's own place name in a reason,
 * the list of distinct actions, and the lookup of an action in an organization's stores.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/workflow_format.h"
#include "platform/requests.h"

using namespace tavori;
using namespace tavori::devplatform::catalog;
using namespace tavori::devplatform::platform;

namespace {

// The workflow as its catalog form (every member, defaults filled in), or the error text.
std::string outcome(std::string_view text) {
  // Success and failure end in the same type, so a table row needs one expected string. When a row
  // fails, the output shows what came instead: the reason of an unexpected refusal, or the
  // workflow that should have been refused.
  Result<Workflow> workflow = parseWorkflowText(text);
  // dump() without arguments writes compact JSON, so expected texts must match byte for byte, with
  // the members in the order toJson gives them, from "name" to "outputs". Within "outputs" the
  // keys come out sorted: a file that gives b before a is expected as a before b.
  return workflow ? toJson(*workflow).dump() : workflow.error().message;
}

// The catalog form of a workflow whose only member is one step "s" running "core/a".
std::string minimal(const std::string& type = "manual", const std::string& trigger = "") {
  // Whatever the file leaves out appears here as its default: empty texts, empty lists and an
  // empty object. type and trigger are pasted in without escaping, so they must hold no quote or
  // backslash; minimal("event", "push") differs from minimal() in those two members alone.
  return R"({"name":"","author":"","description":"","type":")" + type + R"(","trigger":")" +
         trigger + R"(","steps":[{"name":"s","action":"core/a"}],)" +
         R"("inputs":[],"conditions":[],"tokens":[],"outputs":{}})";
}

// The rows start from the least a file may hold, one step with a name and an action, and add one
// freedom of the format at a time. Several rows share the result minimal(), which shows that an
// absent member, a null one, an empty type and an unknown member all lead to the same workflow.
TEST(DevplatformWorkflowFormatTest, ValidFilesAndTheirDefaults) {
  struct Case {
    // Mostly raw strings, so that the JSON reads as it would in a file. The row with the byte
    // order mark is an ordinary literal, because a raw string would keep \xEF as four characters
    // instead of one byte.
    std::string text;
    // The complete catalog form, not just the members the row is about, so a default that changes
    // shows up in each row that relies on it.
    std::string workflow;
  } cases[] = {
      {R"({"steps": [{"name": "s", "action": "core/a"}]})", minimal()},
      // The example of the format's documentation, every member given.
      {R"({
         "name": "deploy-service",
         "author": "platform-team@tavori.local",
         "description": "Build and roll out a service",
         "type": "manual",
         "trigger": "",
         "steps": [{"name": "build", "action": "core/docker-build"}],
         "inputs": [{"name": "service", "required": true, "description": "service to deploy"}],
         "conditions": [],
         "tokens": ["registry-token"],
         "outputs": {"url": "https://{{service}}.tavori.local"}
       })",
       R"({"name":"deploy-service","author":"platform-team@tavori.local",)"
       R"("description":"Build and roll out a service","type":"manual","trigger":"",)"
       R"("steps":[{"name":"build","action":"core/docker-build"}],)"
       R"("inputs":[{"name":"service","required":true,"description":"service to deploy"}],)"
       R"("conditions":[],"tokens":["registry-token"],)"
       R"("outputs":{"url":"https://{{service}}.tavori.local"}})"},
      // "required" defaults to true; false is kept; inputs and steps keep their order.
      {R"({"steps": [{"name": "b", "action": "x/y"}, {"name": "a", "action": "x/y"}],
          "inputs": [{"name": "z"}, {"name": "y", "required": false}, {"name": "x", "required": true}],
          "conditions": ["c2", "c1"], "tokens": ["t"], "outputs": {"b": "", "a": "{{z}}"}})",
       R"({"name":"","author":"","description":"","type":"manual","trigger":"",)"
       R"("steps":[{"name":"b","action":"x/y"},{"name":"a","action":"x/y"}],)"
       R"("inputs":[{"name":"z","required":true,"description":""},)"
       R"({"name":"y","required":false,"description":""},)"
       R"({"name":"x","required":true,"description":""}],)"
       R"("conditions":["c2","c1"],"tokens":["t"],"outputs":{"a":"{{z}}","b":""}})"},
      {R"({"type": "event", "trigger": "push", "steps": [{"name": "s", "action": "core/a"}]})",
       minimal("event", "push")},
      // A manual workflow may name a trigger; it is kept, not required.
      {R"({"trigger": "push", "steps": [{"name": "s", "action": "core/a"}]})",
       minimal("manual", "push")},
      // An empty type is the default one.
      {R"({"type": "", "steps": [{"name": "s", "action": "core/a"}]})", minimal()},
      // A null member is an absent one, whichever member it is.
      {R"({"name": null, "author": null, "description": null, "type": null, "trigger": null,
          "inputs": null, "conditions": null, "tokens": null, "outputs": null,
          "steps": [{"name": "s", "action": "core/a"}]})",
       minimal()},
      {R"({"steps": [{"name": "s", "action": "core/a"}], "inputs": [{"name": "i", "required": null,
          "description": null}]})",
       R"({"name":"","author":"","description":"","type":"manual","trigger":"",)"
       R"("steps":[{"name":"s","action":"core/a"}],)"
       R"("inputs":[{"name":"i","required":true,"description":""}],)"
       R"("conditions":[],"tokens":[],"outputs":{}})"},
      // Members the format does not know are ignored, at every level.
      {R"({"version": 2, "steps": [{"name": "s", "action": "core/a", "with": {"k": 1}}]})",
       minimal()},
      // Blanks around the document and a UTF-8 byte order mark are no part of it.
      {"\xEF\xBB\xBF \n\t{\"steps\": [{\"name\": \"s\", \"action\": \"core/a\"}]}\n ", minimal()},
      // Names are any non-empty text; the same text may name a step and an input.
      {R"({"name": "déploiement \"rapide\"", "steps": [{"name": "x", "action": "a/b"}],
          "inputs": [{"name": "x"}]})",
       R"({"name":"déploiement \"rapide\"","author":"","description":"","type":"manual",)"
       R"("trigger":"","steps":[{"name":"x","action":"a/b"}],)"
       R"("inputs":[{"name":"x","required":true,"description":""}],)"
       R"("conditions":[],"tokens":[],"outputs":{}})"},
  };
  // Each text is parsed afresh and EXPECT_EQ does not stop the loop, so one run reports all the
  // rows that fail.
  for (const Case& c : cases) EXPECT_EQ(outcome(c.text), c.workflow) << c.text;
}

// The part of a reason before the colon is the place of the fault: "workflow" for a member of the
// document, "workflow.steps[1]" for a member of the second step, counting from 0. A name given
// twice is a fault of the whole list, so it is reported at "workflow" and quotes the name instead
// of an index.
TEST(DevplatformWorkflowFormatTest, EachWayAFileCanBeWrongHasItsReason) {
  // A valid "steps" member without its braces, for rows to build on. "{" + steps + "}" alone would
  // be accepted, so the text a row adds is what gets it refused; without the steps, the complaint
  // about an empty list could come instead.
  const std::string steps = R"("steps": [{"name": "s", "action": "core/a"}])";
  struct Case {
    // Rows with a NUL inside need care. std::string("\0garbage", 8) gives the length, one NUL and
    // seven letters, because a plain literal would end at the NUL and add nothing, leaving a valid
    // file. The other row adds the NUL as a single character for the same reason.
    std::string text;
    // For a step's name, absent and null both read "is missing", an empty text reads "must not be
    // empty", and the number 1 reads "must be a string". Null counts as absence only for a member:
    // as an element of "steps" or "tokens", or as a value in "outputs", it is a value of the wrong
    // type.
    std::string error;
  } cases[] = {
      // Not JSON at all: blank, or beginning as JSON does (other text is read as YAML).
      {"", "the workflow file is not a JSON document"},
      {"   \n", "the workflow file is not a JSON document"},
      {"\xEF\xBB\xBF", "the workflow file is not a JSON document"},
      {"{" + steps + "} {}", "the workflow file is not a JSON document"},
      {"{" + steps + ",}", "the workflow file is not a JSON document"},
      {"\n [{" + steps + "}", "the workflow file is not a JSON document"},
      {"{steps: [{name: s, action: core/a}]}", "the workflow file is not a JSON document"},
      {"{" + steps + ", \"name\": \"\xff\"}", "the workflow file is not a JSON document"},
      {std::string("{\"name\": \"a") + '\0' + "b\", " + steps + "}",
       "the workflow file is not a JSON document"},
      {"{" + steps + "}" + std::string("\0garbage", 8), "the workflow file is not a JSON document"},
      // Deeper than any value may be.
      {"{" + steps + ", \"notes\": " + std::string(20000, '[') + std::string(20000, ']') + "}",
       "the workflow file is nested too deeply"},
      // JSON, but not an object.
      {"null", "workflow: must be an object"},
      {"[]", "workflow: must be an object"},
      {"[{" + steps + "}]", "workflow: must be an object"},
      {R"("deploy")", "workflow: must be an object"},
      {"42", "workflow: must be an object"},
      // Steps.
      {"{}", "workflow: \"steps\" must list at least one step"},
      {R"({"steps": []})", "workflow: \"steps\" must list at least one step"},
      {R"({"steps": null})", "workflow: \"steps\" must list at least one step"},
      {R"({"steps": {"name": "s", "action": "core/a"}})", "workflow: \"steps\" must be an array"},
      {R"({"steps": "core/a"})", "workflow: \"steps\" must be an array"},
      {R"({"steps": [null]})", "workflow.steps[0]: must be an object"},
      {R"({"steps": ["core/a"]})", "workflow.steps[0]: must be an object"},
      {R"({"steps": [{"action": "core/a"}]})", "workflow.steps[0]: \"name\" is missing"},
      {R"({"steps": [{"name": null, "action": "core/a"}]})",
       "workflow.steps[0]: \"name\" is missing"},
      {R"({"steps": [{"name": "", "action": "core/a"}]})",
       "workflow.steps[0]: \"name\" must not be empty"},
      {R"({"steps": [{"name": 1, "action": "core/a"}]})",
       "workflow.steps[0]: \"name\" must be a string"},
      {R"({"steps": [{"name": "s", "action": "core/a"}, {"name": "t"}]})",
       "workflow.steps[1]: \"action\" is missing"},
      {R"({"steps": [{"name": "s", "action": "core/a"}, {"name": "t", "action": ""}]})",
       "workflow.steps[1]: \"action\" must not be empty"},
      {R"({"steps": [{"name": "s", "action": ["core/a"]}]})",
       "workflow.steps[0]: \"action\" must be a string"},
      {R"({"steps": [{"name": "s", "action": "core/a"}, {"name": "s", "action": "core/b"}]})",
       "workflow: step \"s\" is given twice"},
      // Texts.
      {R"({"name": 5, )" + steps + "}", "workflow: \"name\" must be a string"},
      {R"({"author": ["a"], )" + steps + "}", "workflow: \"author\" must be a string"},
      {R"({"description": {}, )" + steps + "}", "workflow: \"description\" must be a string"},
      {R"({"trigger": false, )" + steps + "}", "workflow: \"trigger\" must be a string"},
      // Type and trigger.
      {R"({"type": "scheduled", )" + steps + "}",
       "workflow: \"type\" must be \"manual\" or \"event\", not \"scheduled\""},
      {R"({"type": "Manual", )" + steps + "}",
       "workflow: \"type\" must be \"manual\" or \"event\", not \"Manual\""},
      {R"({"type": true, )" + steps + "}", "workflow: \"type\" must be a string"},
      {R"({"type": "event", )" + steps + "}", "workflow: \"trigger\" is missing"},
      {R"({"type": "event", "trigger": "", )" + steps + "}",
       "workflow: \"trigger\" must not be empty"},
      {R"({"type": "event", "trigger": 3, )" + steps + "}",
       "workflow: \"trigger\" must be a string"},
      // Inputs.
      {R"({"inputs": {"name": "i"}, )" + steps + "}", "workflow: \"inputs\" must be an array"},
      {R"({"inputs": ["i"], )" + steps + "}", "workflow.inputs[0]: must be an object"},
      {R"({"inputs": [{"required": true}], )" + steps + "}",
       "workflow.inputs[0]: \"name\" is missing"},
      {R"({"inputs": [{"name": "i"}, {"name": ""}], )" + steps + "}",
       "workflow.inputs[1]: \"name\" must not be empty"},
      {R"({"inputs": [{"name": "i", "required": "yes"}], )" + steps + "}",
       "workflow.inputs[0]: \"required\" must be true or false"},
      {R"({"inputs": [{"name": "i", "required": 1}], )" + steps + "}",
       "workflow.inputs[0]: \"required\" must be true or false"},
      {R"({"inputs": [{"name": "i", "description": 7}], )" + steps + "}",
       "workflow.inputs[0]: \"description\" must be a string"},
      {R"({"inputs": [{"name": "i"}, {"name": "j"}, {"name": "i"}], )" + steps + "}",
       "workflow: input \"i\" is given twice"},
      // Lists and outputs.
      {R"({"conditions": "a > b", )" + steps + "}",
       "workflow: \"conditions\" must be an array of strings"},
      {R"({"conditions": ["ok", 1], )" + steps + "}",
       "workflow: \"conditions\" must be an array of strings"},
      {R"({"tokens": [null], )" + steps + "}", "workflow: \"tokens\" must be an array of strings"},
      {R"({"tokens": {"a": "b"}, )" + steps + "}",
       "workflow: \"tokens\" must be an array of strings"},
      {R"({"outputs": [], )" + steps + "}", "workflow: \"outputs\" must be an object of strings"},
      {R"({"outputs": "url", )" + steps + "}",
       "workflow: \"outputs\" must be an object of strings"},
      {R"({"outputs": {"a": "x", "b": 1}, )" + steps + "}",
       "workflow: \"outputs\" must be an object of strings"},
      {R"({"outputs": {"a": null}, )" + steps + "}",
       "workflow: \"outputs\" must be an object of strings"},
      // Several faults: the first in reading order is the one reported.
      {R"({"type": "x", "steps": []})",
       "workflow: \"type\" must be \"manual\" or \"event\", not \"x\""},
      {R"({"steps": [{"name": "s", "action": "core/a"}, {"name": "s"}]})",
       "workflow.steps[1]: \"action\" is missing"},
  };
  // The whole message is compared, not a part of it, so a change of wording in the parser has to
  // be made here as well. Rows with several faults also fix the order of the checks: a wrong
  // "type" is reported before an empty "steps", and a step's missing action before its repeated
  // name.
  for (const Case& c : cases) EXPECT_EQ(outcome(c.text), c.error) << c.text;
}

// A YAML file is read as the JSON document it stands for: each gives the same workflow as its
// JSON twin.
TEST(DevplatformWorkflowFormatTest, YamlFilesGiveTheWorkflowsOfTheirJsonTwins) {
  struct Case {
    // Indentation has a meaning in YAML, so the lines of the raw strings begin at the left margin.
    // Indenting them along with the surrounding code would change the documents under test.
    std::string yaml;
    // Says the same as the YAML text and may leave out what that leaves null or empty, since the
    // parser fills in the defaults on both sides. It also fixes how plain values are read: "True"
    // is the boolean true, while '5' in quotes and a value tagged !!str stay text.
    std::string json;
  } cases[] = {
      // The example of the format's documentation, every member given.
      {R"(# Build and roll out a service
name: deploy-service
author: platform-team@tavori.local
description: Build and roll out a service
type: manual
trigger: ""
steps:
  - name: build
    action: core/docker-build
inputs:
  - name: service
    required: true
    description: service to deploy
conditions: []
tokens: [registry-token]
outputs:
  url: "https://{{service}}.tavori.local"
)",
       R"({"name": "deploy-service", "author": "platform-team@tavori.local",
           "description": "Build and roll out a service", "type": "manual", "trigger": "",
           "steps": [{"name": "build", "action": "core/docker-build"}],
           "inputs": [{"name": "service", "required": true, "description": "service to deploy"}],
           "conditions": [], "tokens": ["registry-token"],
           "outputs": {"url": "https://{{service}}.tavori.local"}})"},
      {"steps: [{name: s, action: core/a}]", R"({"steps": [{"name": "s", "action": "core/a"}]})"},
      // Null or empty members are absent ones.
      {"name:\nauthor: ~\ninputs: null\ntype:\nsteps:\n- name: s\n  action: core/a\n",
       R"({"steps": [{"name": "s", "action": "core/a"}]})"},
      // "required" defaults to true; false is kept; order is kept; outputs may be left open.
      {R"(type: event
trigger: push
steps:
  - {name: b, action: x/y}
  - {name: a, action: x/y}
inputs:
  - name: z
  - name: y
    required: false
  - {name: x, required: True}
conditions: [c2, c1]
outputs:
  b: ""
  a: "{{z}}"
)",
       R"({"type": "event", "trigger": "push",
           "steps": [{"name": "b", "action": "x/y"}, {"name": "a", "action": "x/y"}],
           "inputs": [{"name": "z"}, {"name": "y", "required": false},
                      {"name": "x", "required": true}],
           "conditions": ["c2", "c1"], "outputs": {"b": "", "a": "{{z}}"}})"},
      // Quoted, what would read as a number or a boolean is text.
      {"name: '5'\nauthor: \"true\"\ntrigger: !!str 0x1f\nsteps: [{name: '1', action: core/a}]\n",
       R"({"name": "5", "author": "true", "trigger": "0x1f",
           "steps": [{"name": "1", "action": "core/a"}]})"},
      // A byte order mark, markers, comments, block scalars and aliases.
      {"\xEF\xBB\xBF---\n# deploy\ndescription: |\n  two\n  lines\nsteps:\n"
       "  - {name: a, action: &build core/build}  # first\n  - {name: b, action: *build}\n...\n",
       R"({"description": "two\nlines\n",
           "steps": [{"name": "a", "action": "core/build"}, {"name": "b", "action": "core/build"}]})"},
      // Members the format does not know are ignored, whatever they hold.
      {"version: 2\nsteps:\n  - name: s\n    action: core/a\n    with: {k: [1, 2.5, .inf]}\n",
       R"({"steps": [{"name": "s", "action": "core/a"}]})"},
  };
  for (const Case& c : cases) {
    // The expected workflow comes from the JSON parser and not from a literal, so this test shows
    // that the two formats agree; that the JSON side is right is shown by the tests above.
    Result<Workflow> twin = parseWorkflowText(c.json);
    // A twin that is refused is a mistake in the table. The test stops here, because the
    // comparison below reads the workflow, which exists only on success.
    ASSERT_TRUE(twin) << c.json << ": " << twin.error().message;
    // If the YAML text is refused, outcome returns the reason, which cannot equal a workflow's
    // JSON, so the failure shows why it was refused.
    EXPECT_EQ(outcome(c.yaml), toJson(*twin).dump()) << c.yaml;
  }
}

// A YAML file passes the same checks with the same reasons; one that is not YAML says where.
TEST(DevplatformWorkflowFormatTest, EachWayAYamlFileCanBeWrongHasItsReason) {
  // Begins at the left margin and ends with a line end, so rows can put members before or after
  // it. The list items are indented by two blanks: a row that adds "  - name: s" after it
  // continues the list with a second step instead of starting something new.
  const std::string steps = "steps:\n  - name: s\n    action: core/a\n";
  // The parts that follow are the position and the cause. Both count from 1: in "name: deploy\n
  // steps: []" the fault is the colon on the second line, after two blanks and five letters, hence
  // column 8.
  const std::string notValid = "the workflow file is not a valid YAML document: ";
  // This file has no "steps" at all, and "notes" is a member the format does not know. The row
  // that uses it therefore also shows that the depth is reported before any member is checked.
  std::string deep = "notes:\n  ";
  // Each "- " on the same line opens a list inside the one before, so 3000 of them make 3000
  // levels.
  for (int level = 0; level < 3000; ++level) deep += "- ";
  struct Case {
    // Unquoted values take the type YAML gives them: "name: 5" is a number and is refused, though
    // '5' in quotes would pass. "action:" with nothing after it is null and so counts as missing.
    // A file with just a comment is not blank: it is read as YAML, holds no object, and gets that
    // reason instead of the one for blank files.
    std::string text;
    std::string error;
  } cases[] = {
      // The checks of the format, as JSON files get them.
      {"name: deploy\nsteps: []\n", "workflow: \"steps\" must list at least one step"},
      {"name: deploy\n", "workflow: \"steps\" must list at least one step"},
      {"deploy", "workflow: must be an object"},
      {"- name: s\n  action: core/a\n", "workflow: must be an object"},
      {"# nothing yet\n", "workflow: must be an object"},
      {"name: 5\n" + steps, "workflow: \"name\" must be a string"},
      {"description: 1.5\n" + steps, "workflow: \"description\" must be a string"},
      {"trigger: true\n" + steps, "workflow: \"trigger\" must be a string"},
      {"type: Manual\n" + steps,
       "workflow: \"type\" must be \"manual\" or \"event\", not \"Manual\""},
      {"type: event\n" + steps, "workflow: \"trigger\" is missing"},
      {"steps:\n  name: s\n  action: core/a\n", "workflow: \"steps\" must be an array"},
      {"steps:\n  - core/a\n", "workflow.steps[0]: must be an object"},
      {"steps:\n  - name: s\n    action:\n", "workflow.steps[0]: \"action\" is missing"},
      {"steps:\n  - name: ''\n    action: core/a\n",
       "workflow.steps[0]: \"name\" must not be empty"},
      {steps + "  - name: s\n    action: core/b\n", "workflow: step \"s\" is given twice"},
      // YAML 1.1's yes and no are text.
      {steps + "inputs:\n  - name: i\n    required: yes\n",
       "workflow.inputs[0]: \"required\" must be true or false"},
      {steps + "tokens: [a, 2]\n", "workflow: \"tokens\" must be an array of strings"},
      {steps + "conditions: a > b\n", "workflow: \"conditions\" must be an array of strings"},
      {steps + "outputs: {a: 1}\n", "workflow: \"outputs\" must be an object of strings"},
      {steps + "outputs:\n  - a\n", "workflow: \"outputs\" must be an object of strings"},
      // Not YAML: where, and why.
      {"steps:\n  - name: build\n   action: core/docker-build\n",
       notValid + "line 3, column 4: end of sequence not found"},
      {"name: deploy\n  steps: []\n", notValid + "line 2, column 8: illegal map value"},
      {"steps: [{name: s, action: core/a}\n",
       notValid + "line 2, column 1: end of sequence flow not found"},
      {R"(/* deploy */ {"steps": [{"name": "s", "action": "core/a"}]})",
       notValid + "line 1, column 59: illegal flow end"},
      {"name: \xff\n" + steps, notValid + "line 1, column 7: not UTF-8 text"},
      {"---\n" + steps + "---\n" + steps, "the workflow file holds more than one YAML document"},
      {deep + "x\n", "the workflow file is nested too deeply"},
  };
  // The deeply nested text is over 6000 bytes long, so a failure shows the first 100.
  for (const Case& c : cases) EXPECT_EQ(outcome(c.text), c.error) << c.text.substr(0, 100);
}

TEST(DevplatformWorkflowFormatTest, ReasonsArePlacedWhereTheCallerSays) {
  // parseWorkflow takes a JSON value that is already parsed, unlike parseWorkflowText. That serves
  // a caller that finds a workflow inside a larger document; here the step lacks its action, so
  // there is a reason to place.
  nlohmann::json definition = nlohmann::json::parse(R"({"steps": [{"name": "s"}]})");
  // The second argument takes the place of "workflow" at the front of a reason, and the path
  // within the workflow is added to it: the place given here plus ".steps[0]". With many workflows
  // in one document, the reader can tell which one is meant.
  Result<Workflow> workflow = parseWorkflow(definition, "organizations.acme.workflows[2]");
  // The reason can be read only when there is no workflow, so an unexpected success ends the test
  // here.
  ASSERT_FALSE(workflow);
  EXPECT_EQ(workflow.error().message,
            "organizations.acme.workflows[2].steps[0]: \"action\" is missing");
}

// The order matters as much as the absence of repeats: the result follows the steps and is not
// sorted, so "k/rollout" stays ahead of "core/build" when a step uses it first.
TEST(DevplatformWorkflowFormatTest, ActionsOfListsEachActionOnceInOrderOfFirstUse) {
  struct Case {
    // In the second row five steps use three actions: the third step repeats the first and the
    // fifth repeats the second, so both are skipped and "core/push" from the fourth step comes
    // last.
    std::vector<std::string> stepActions;
    // Actions are the same only when their bytes are: in the third row a capital letter or a
    // trailing blank makes another action, and all three are kept.
    std::vector<std::string> actions;
  } cases[] = {
      {{"core/a"}, {"core/a"}},
      {{"k/rollout", "core/build", "k/rollout", "core/push", "core/build"},
       {"k/rollout", "core/build", "core/push"}},
      {{"core/a", "Core/a", "core/a "}, {"core/a", "Core/a", "core/a "}},
  };
  for (const Case& c : cases) {
    // Filled in by hand and not parsed from a file, so this test depends on actionsOf alone. The
    // remaining members keep their initial values.
    Workflow workflow;
    for (size_t i = 0; i < c.stepActions.size(); ++i) {
      // The index makes the step names differ, "step0", "step1" and so on, as the format demands
      // of a workflow. Just the actions repeat, which is what the test is about.
      workflow.steps.push_back({"step" + std::to_string(i), c.stepActions[i]});
    }
    EXPECT_EQ(actionsOf(workflow), c.actions) << c.stepActions.size() << " steps";
  }
}

// The format takes any action text; whether a store of the organization provides it is
// checked against the organization when a workflow is validated or uploaded.
TEST(DevplatformWorkflowFormatTest, AnActionIsKnownOnlyWhenItsStoreListsIt) {
  // The stores are chosen so that no action is listed by two of them. Crossing a store with
  // another's action, as in "core/rollout", then shows that the two parts are checked together and
  // not each on its own. The store "empty" exists but lists nothing.
  Organization organization;
  organization.actionStores = {{.name = "core", .actions = {"docker-build", "slack-notify"}},
                               {.name = "kubernetes", .actions = {"rollout"}},
                               {.name = "empty"}};
  struct Case {
    // Written as store, slash, action, and both parts must match exactly, including case and
    // blanks. "core/docker-build/extra" fails wherever it is split: at the first slash "core" has
    // no "docker-build/extra", and at the last there is no store "core/docker-build".
    std::string action;
    // An empty part matches nothing: "core/" names a known store but no action, "/docker-build" a
    // known action but no store, and "empty/" must not pass just because the store's list is empty
    // too.
    bool provided;
  } cases[] = {
      {"core/docker-build", true},
      {"core/slack-notify", true},
      {"kubernetes/rollout", true},
      {"core/rollout", false},  // an action of another store
      {"kubernetes/docker-build", false},
      {"docker-build", false},  // no store named
      {"core/", false},
      {"/docker-build", false},
      {"core/docker-build/extra", false},
      {"Core/docker-build", false},
      {"core/Docker-build", false},
      {"core/docker-build ", false},
      {"empty/", false},
      {"missing/docker-build", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // The answer is a plain yes or no without a reason, so the action is added to the output to
    // tell the rows apart.
    EXPECT_EQ(providesAction(organization, c.action), c.provided) << c.action;
  }
  // The format itself lets an unknown action through: that check needs the organization.
  EXPECT_EQ(outcome(R"({"steps": [{"name": "s", "action": "nowhere"}]})"),
            R"({"name":"","author":"","description":"","type":"manual","trigger":"",)"
            R"("steps":[{"name":"s","action":"nowhere"}],"inputs":[],"conditions":[],)"
            R"("tokens":[],"outputs":{}})");
}

}  // namespace
