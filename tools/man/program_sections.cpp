/*
 * Holds the man page text that is written by hand because it belongs to no command's help.
 * programSections gives the sections of the program's page, commandSections those of single
 * command pages, and both reach the page builder through ProgramInfo, where extraSection turns
 * each into a heading, its entries and an optional closing paragraph. Entry texts and closings use
 * backquotes as markup, while terms are only escaped and set in bold. The sentences are plain
 * literals that describe the client's behaviour, so when that behaviour changes they have to be
 * changed here by hand.
 */
#include "program_sections.h"

namespace tavori::man {

namespace {

// The README's wording, so that the page and the README tell the same.
constexpr const char* kAfterATimeout =
    "A change that ends in \"nats: timeout\" (no answer within the limit, exit 1) may still be "
    "carried out by the platform later: its outcome is unknown. Look before trying it again: "
    "list or describe what it was to change (`secret list`, `secret describe -n NAME`): a "
    "create tried again may find that the item already exists.";

}  // namespace

// The README's wording, so that the page and the README tell the same.
std::vector<Section> programSections(const std::string& defaultNatsUrl) {
  return {
      {.title = "ENVIRONMENT",
       .entries =
           {{"NATS_URL",
             "The NATS server, read at start-up: `nats://host:port`, or several separated by "
             "commas (`nats://a:4222,nats://b:4222`), of which the client uses one that is up. "
             "`tls://host:port` demands TLS: the connection is encrypted and the server's "
             "certificate verified, or there is none; one `tls://` in a list demands it of every "
             "server. A server that demands TLS itself gets it, verified, with `nats://` too. "
             "Unset or empty: `" +
                 defaultNatsUrl + "`, the default this build was made with."},
            {"SSL_CERT_FILE, SSL_CERT_DIR",
             "Where the certificate authorities that TLS trusts are, as OpenSSL reads them: a "
             "file of PEM certificates, and a directory of certificates under their hash names "
             "(`openssl rehash`). Each replaces its default, the system's store "
             "(`/etc/ssl/certs`). Set `SSL_CERT_FILE` to a private authority's certificate to "
             "trust a server it signed. A server's certificate must also name the host or "
             "address in the URL."},
            {"BROWSER, TAVORI_NO_BROWSER",
             "When `auth` has printed the sign-in address, the sign-in has not completed within "
             "about a second, and standard output is a terminal of a desktop session (`DISPLAY` "
             "or `WAYLAND_DISPLAY`) or `BROWSER` is set, the address is opened in the background "
             "with `$BROWSER`, else `xdg-open`. "
             "`TAVORI_NO_BROWSER=1` turns this off; through a pipe it never happens."},
            {"NO_COLOR, CLICOLOR_FORCE",
             "On a terminal, `[SUCCESS]` is green, `[ERROR]` and the \"Error:\" labels red and "
             "table headers bold; nothing but escapes is added. `NO_COLOR` (any non-empty value) "
             "turns colour off, `CLICOLOR_FORCE=1` turns it on through a pipe too, and "
             "`TERM=dumb` means no colour."},
            {"TAVORI_CONFIG_DIR",
             "The state directory, used instead of `~/.tavori`: the same two files, the same "
             "modes and the same replacement. It is made if missing; its parent must exist. A "
             "relative path is taken from the current directory. Unset or empty: `~/.tavori`."},
            {"TAVORI_CREDENTIAL_STORE",
             "Where the sign-in is kept. Unset, empty or `file`: the state directory's two "
             "files. `keyring`: the desktop's keyring (the Secret Service, through libsecret), "
             "one item per state directory or profile; `auth` replaces it only once the sign-in "
             "has "
             "succeeded and removes the plain files of an earlier sign-in. Each keyring call "
             "waits at most 3 s; a keyring out of reach or locked ends the command with one line, "
             "exit 1, never falling back to files. Any other value is refused."},
            {"TAVORI_PROFILE",
             "A named sign-in of its own, bound to the server it was made for: everything the "
             "client keeps goes to `profiles/NAME` in the state directory, so each profile has "
             "its own sign-in. A name is 1 to 64 letters, digits, `-` and `_`; any other is "
             "refused before anything else happens. `auth` under a profile records the servers "
             "it signed in to (`NATS_URL`, or the default); later commands use them when "
             "`NATS_URL` is unset, and refuse to run, before connecting, when `NATS_URL` names "
             "others. Shell completion uses the profile too. Unset or empty: no profile."},
            {"TAVORI_OUTPUT",
             "`json`: each command prints the platform's answer as one JSON document on one "
             "line on standard output, numbers and members as received; failures keep their "
             "words and status, on standard error, and so do the debug echoes. Unset, empty or "
             "`text`: the usual output. Any other value is refused before anything is sent."},
            {"TAVORI_DEBUG",
             "Read at each request. Exactly `1` echoes each request (the token, secret values and "
             "integration configurations masked) and each reply on standard output, and `workflow "
             "execute` also prints the "
             "run's raw result. Any non-empty value (`1`, `true`, `0`...) makes "
             "`workflow describe` and `workflow validate` print the reply's fields (`map[...]`) "
             "before their answer. Unset or empty: nothing extra."}}},
      {.title = "FILES",
       .entries = {{"~/.tavori",
                    "The client's directory (or `$TAVORI_CONFIG_DIR`), made with mode 0700 "
                    "whatever the umask."},
                   {"~/.tavori/token_file", "A copy of the NATS user credentials given to `auth`."},
                   {"~/.tavori/auth_file", "The authentication token the platform delivered."},
                   {"~/.tavori/profiles/NAME",
                    "The state directory of profile NAME (`TAVORI_PROFILE`), made with mode "
                    "0700: its own `token_file` and `auth_file`, and `server` (0600), the servers "
                    "its last sign-in was made to."}},
       .closing = "Both files are owner-only (0600) and are replaced atomically: a crash never "
                  "leaves a half-written file. `auth` replaces them only once the sign-in has "
                  "succeeded, and both together: a sign-in that fails or is interrupted leaves "
                  "them as they were."},
      {.title = "EXIT STATUS",
       .entries = {{"0",
                    "Success. Help is never a failure: `help` of a command that does not exist "
                    "and `completion` of a shell without a script print help and exit 0."},
                   {"1",
                    "Any failure: a framework error (unknown command or flag, wrong arguments), a "
                    "connection or platform error, a reply that cannot be shown, a command group "
                    "named without a valid subcommand, a rejected workflow variable, a failed "
                    "workflow run, a workflow file that is not a file, a workflow that is not "
                    "valid or not deleted, an `action-store add` that reports an error."}},
       .closing = kAfterATimeout},
      {.title = "EXAMPLES",
       .entries =
           {{"tavori-cli auth --token-file ~/Downloads/user.creds",
             "Signs in with the NATS credentials file you were given: prints an address to open "
             "in a browser and waits for the sign-in to finish."},
            {"tavori-cli workflow list", "Lists the organization's workflows."},
            {"tavori-cli workflow execute -n deploy --var env=prod --var '\"tags=a,b\"'",
             "Runs the workflow `deploy` with two variables; an item holding a comma is quoted "
             "whole, key and all."},
            {"tavori-cli secret create -n api-token -v - < token.txt",
             "Creates a secret whose value is read from standard input, so that it shows neither "
             "in the process list nor in the shell's history."},
            {"source <(tavori-cli completion bash)",
             "Loads shell completion into the current bash."}}},
  };
}

// Each key must equal what pageName makes of the command's path: "tavori-cli secret create"
// becomes "tavori-cli-secret-create". A key that matches no page raises no error, its text just
// appears nowhere, so renaming the program or a command means changing the key too. The sections
// go after the command's options and aliases and before SEE ALSO, and a command without a key gets
// none. In the texts a doubled backslash before n yields a backslash and the letter, not a line
// break, because the reader is meant to see the escape itself.
std::map<std::string, std::vector<Section>> commandSections() {
  return {
      {"tavori-cli-secret-create",
       {{.title = "STANDARD INPUT",
         .entries =
             {{"-v -, --secret-value -",
               "The value is read from standard input, up to its end, less one trailing line "
               "end (`\\n` or `\\r\\n`), so that it shows neither in the process list nor in "
               "the shell's history. `-v -` always means that: a secret whose value is a lone "
               "`-` is given through standard input too (`echo - | tavori-cli secret create -n "
               "dash -v -`). An empty value from standard input is refused (\"Error: no secret "
               "value on standard input\"), before anything is sent."},
              {"At a terminal",
               "When standard input is a terminal, `-v -` asks \"Secret value: \" on standard "
               "error and reads one line with the echo off: the value is never shown as it is "
               "typed, and the terminal is restored whatever happens, Ctrl-C included."}}}}},
  };
}

}  // namespace tavori::man
