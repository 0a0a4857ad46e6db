// Shell completion scripts. Each one asks the program itself for candidates:
//   <program> __complete <words before the cursor...> <word at the cursor>
// and reads one candidate per line ("name<TAB>description" or "name"), then ":<directive>".
// Directive bit 4 forbids file name completion; without it, no candidate means file names.

#include <cctype>

#include "cli/internal.h"

namespace tavori::cli {
namespace {

// Holds one completion script and one help text for each of bash, zsh, fish and PowerShell as
// templates, and turns them into finished text for a given program. completionScript and
// completionHelp choose a template by shell name, and fill then replaces the marks @REQUEST@,
// @NAME@ and @PROGRAM@. The code keeps no state and prints nothing; the caller gets a new string.
// The scripts read the answer written by the hidden command in default_commands.cpp, so the format
// of that answer and the parsing in all four scripts must change together.
constexpr std::string_view kBash = R"text(# bash completion for @PROGRAM@

__@NAME@_complete() {
    local cur words cword
    if declare -F _get_comp_words_by_ref >/dev/null 2>&1; then
        _get_comp_words_by_ref -n "=:" cur words cword
    else
        # Readline splits "--name=value" at "="; join the pieces back into one word.
        local i
        words=()
        for (( i = 0; i <= COMP_CWORD; i++ )); do
            if (( i > 0 )) && [[ ${COMP_WORDS[i]} == = || ${COMP_WORDS[i-1]} == = ]]; then
                words[-1]+=${COMP_WORDS[i]}
            else
                words+=("${COMP_WORDS[i]}")
            fi
        done
        cword=$(( ${#words[@]} - 1 ))
        cur=${words[cword]}
    fi

    local answer
    answer=$("${words[0]}" @REQUEST@ "${words[@]:1:cword-1}" "$cur" 2>/dev/null) || return
    local directive=${answer##*:}
    [[ $directive =~ ^[0-9]+$ ]] || return

    local -a names=() notes=()
    local line
    while IFS= read -r line; do
        [[ -n $line ]] || continue
        names+=("${line%%$'\t'*}")
        if [[ $line == *$'\t'* ]]; then notes+=("${line#*$'\t'}"); else notes+=(""); fi
    done <<<"${answer%:*}"

    if (( ${#names[@]} == 0 )); then
        # Registered with -o default: an empty answer lets bash complete file names.
        if (( directive & 4 )); then compopt +o default 2>/dev/null; fi
        return
    fi

    # Readline replaces only what follows the "=" of "--name=value".
    if [[ $cur == -*=* && $COMP_WORDBREAKS == *=* ]]; then
        names=("${names[@]#"${cur%%=*}="}")
    fi

    # Several choices are listed with their descriptions; a single one is inserted as is.
    if (( ${#names[@]} > 1 )); then
        local i width=0 entry
        for i in "${!names[@]}"; do
            (( ${#names[i]} > width )) && width=${#names[i]}
        done
        for i in "${!names[@]}"; do
            [[ -n ${notes[i]} ]] || continue
            printf -v entry '%-*s  (%s)' "$width" "${names[i]}" "${notes[i]}"
            if [[ -n ${COLUMNS:-} ]] && (( ${#entry} >= COLUMNS )); then
                entry="${entry:0:COLUMNS-5}...)"
            fi
            names[i]=$entry
        done
    fi
    COMPREPLY=("${names[@]}")
    if declare -F __ltrim_colon_completions >/dev/null 2>&1; then
        __ltrim_colon_completions "$cur"
    fi
}

complete -o default -F __@NAME@_complete @PROGRAM@
)text";

// _describe separates name and note at the first unescaped colon, so colons in names are escaped:
// name "a:b" with note "x" is passed as "a\:b:x". The funcstack test uses the raw program name,
// not @NAME@, because it must equal the file name that kZshHelp tells the user to save under.
constexpr std::string_view kZsh = R"text(#compdef @PROGRAM@
# zsh completion for @PROGRAM@

__@NAME@_complete() {
    local answer directive line name note
    local -a lines candidates
    answer=$(${words[1]} @REQUEST@ "${(@)words[2,CURRENT-1]}" "${words[CURRENT]}" 2>/dev/null) || return 1
    lines=("${(@f)answer}")
    [[ ${lines[-1]} == :<-> ]] || return 1
    directive=${lines[-1]#:}

    for line in "${(@)lines[1,-2]}"; do
        [[ -n $line ]] || continue
        name=${line%%$'\t'*}
        name=${name//:/\\:}
        if [[ $line == *$'\t'* ]]; then
            note=${line#*$'\t'}
            candidates+=("$name:$note")
        else
            candidates+=("$name")
        fi
    done

    if (( ${#candidates} )); then
        _describe -t candidates '@PROGRAM@ completions' candidates
        return
    fi
    (( directive & 4 )) && return 1
    # In "--name=value" only the value is a file name.
    [[ ${words[CURRENT]} == -*=* ]] && compset -P 1 '*='
    _files
}

# Loaded from $fpath this file is the completion function itself; sourced, it registers one.
if [[ ${funcstack[1]} == _@PROGRAM@ ]]; then
    __@NAME@_complete "$@"
else
    compdef __@NAME@_complete @PROGRAM@
fi
)text";

// Registering with -f turns off fish's own file names, so the function has to list files itself
// when directive bit 4 is clear. The bit is tested by arithmetic: 4 and 6 give 1, 3 and 8 give 0.
// For "--out=sr" the flag part "--out=" is put back before each path, since fish replaces the
// whole word.
constexpr std::string_view kFish = R"text(# fish completion for @PROGRAM@

# One question to the program per Tab: its candidates, or file names when it offers none and
# its directive allows them.
function __@NAME@_candidates
    set -l tokens (commandline -opc)
    set -l current (commandline -ct)
    set -l answer (command $tokens[1] @REQUEST@ $tokens[2..-1] "$current" 2>/dev/null)
    set -q answer[1]; or return
    string match -q -r '^:[0-9]+$' -- $answer[-1]; or return
    set -l directive (string sub -s 2 -- $answer[-1])
    set -e answer[-1]
    if set -q answer[1]
        printf '%s\n' $answer
    else if test (math "floor($directive / 4) % 2") -eq 0
        # In "--name=value" only the value is a file name.
        set -l flag (string match -r -- '^-[^=]*=' $current)
        set -l path (string replace -r -- '^-[^=]*=' '' $current)
        for file in (__fish_complete_path $path)
            printf '%s%s\n' "$flag" $file
        end
    end
end

complete -c @PROGRAM@ -e
complete -c @PROGRAM@ -f -a '(__@NAME@_candidates)'
)text";

// A word that ends right at the cursor is the one being completed, hence -lt and not -le when the
// earlier words are collected. The name stands in for a missing note because CompletionResult
// rejects an empty tooltip. "@words" is PowerShell splatting, not a mark for fill.
constexpr std::string_view kPowerShell = R"text(# powershell completion for @PROGRAM@

Register-ArgumentCompleter -Native -CommandName '@PROGRAM@' -ScriptBlock {
    param($WordToComplete, $CommandAst, $CursorPosition)

    # The words before the one being completed, without the program itself.
    $program = $CommandAst.CommandElements[0].Extent.Text
    $words = @($CommandAst.CommandElements | Select-Object -Skip 1 |
        Where-Object { $_.Extent.EndOffset -lt $CursorPosition } |
        ForEach-Object { $_.Extent.Text })
    $current = $WordToComplete
    # Before 7.3, PowerShell drops empty arguments of native commands.
    if ($current -eq '' -and $PSVersionTable.PSVersion -lt [version]'7.3.0') { $current = '""' }

    $answer = @(& $program @REQUEST@ @words $current 2>$null)
    if ($answer.Count -eq 0 -or $answer[-1] -notmatch '^:(\d+)$') { return }
    $directive = [int]$Matches[1]
    $candidates = @($answer | Select-Object -SkipLast 1 | Where-Object { $_ -ne '' })

    if ($candidates.Count -eq 0) {
        # Returning nothing makes PowerShell complete file names; an empty text prevents it.
        if ($directive -band 4) { return '' }
        return
    }
    foreach ($candidate in $candidates) {
        $name, $note = $candidate -split "`t", 2
        if (-not $note) { $note = $name }
        [System.Management.Automation.CompletionResult]::new($name, $name, 'ParameterValue', $note)
    }
}
)text";

constexpr std::string_view kBashHelp = R"text(Generate the autocompletion script for bash.

The script works on its own and makes use of the bash-completion package when it is
installed.

To load completions in the current shell session:

	source <(@PROGRAM@ completion bash)

To load completions in every new session, save the script once where bash-completion
finds it:

	mkdir -p ~/.local/share/bash-completion/completions
	@PROGRAM@ completion bash > ~/.local/share/bash-completion/completions/@PROGRAM@

or, without bash-completion, add the first command to ~/.bashrc.

Start a new shell for the setup to take effect.
)text";

// The file name "_@PROGRAM@" must stay the same as the name kZsh compares with funcstack, or the
// autoloaded file would not complete on its first call.
constexpr std::string_view kZshHelp = R"text(Generate the autocompletion script for zsh.

Completion must be enabled in zsh. If it is not, add this line to ~/.zshrc once:

	autoload -U compinit; compinit

To load completions in the current shell session:

	source <(@PROGRAM@ completion zsh)

To load completions in every new session, save the script once in a directory of $fpath:

	@PROGRAM@ completion zsh > "${fpath[1]}/_@PROGRAM@"

Start a new shell for the setup to take effect.
)text";

constexpr std::string_view kFishHelp = R"text(Generate the autocompletion script for fish.

To load completions in the current shell session:

	@PROGRAM@ completion fish | source

To load completions in every new session, save the script once:

	@PROGRAM@ completion fish > ~/.config/fish/completions/@PROGRAM@.fish

Start a new shell for the setup to take effect.
)text";

// Out-String joins the output lines into one text; without it Invoke-Expression would get the
// script line by line and fail on the first unfinished block.
constexpr std::string_view kPowerShellHelp =
    R"text(Generate the autocompletion script for powershell.

To load completions in the current shell session:

	@PROGRAM@ completion powershell | Out-String | Invoke-Expression

To load completions in every new session, add the output of the command above to your
PowerShell profile.
)text";

// Replaces each occurrence of `from`, left to right. Inserted text is not searched again, so `to`
// may contain `from`. `from` must not be empty: an empty one is found at every position and the
// loop would not end.
std::string fill(std::string_view text, std::string_view from, const std::string& to) {
  std::string out;
  for (size_t at = 0;;) {
    size_t found = text.find(from, at);
    // In the last round `found` is npos, and the oversized count is cut by substr to what is left
    // of the text.
    out += text.substr(at, found - at);
    if (found == std::string_view::npos) return out;
    out += to;
    at = found + from.size();
  }
}

// The program name made fit for a shell function name.
std::string identifier(const std::string& program) {
  std::string name = program;
  for (char& c : name) {
    // The cast is needed because isalnum is undefined for negative char values. "my-tool.v2"
    // becomes "my_tool_v2". A leading digit does no harm, as the templates put "__" in front.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

}  // namespace

std::string completionScript(std::string_view shell, const std::string& program,
                             bool descriptions) {
  // Any name other than the first three selects PowerShell, with no error for an unknown shell, so
  // the caller must pass one of the four known names.
  std::string_view script = shell == "bash"   ? kBash
                            : shell == "zsh"  ? kZsh
                            : shell == "fish" ? kFish
                                              : kPowerShell;
  // The choice about descriptions is carried only by the name of the requested command; the script
  // is otherwise the same, since each one also accepts lines without a tab.
  std::string request(descriptions ? kCompleteRequest : kCompleteRequestNoDesc);
  // The program name goes in last, so its text is never searched for the other marks.
  return fill(fill(fill(script, "@REQUEST@", request), "@NAME@", identifier(program)), "@PROGRAM@",
              program);
}

std::string completionHelp(std::string_view shell, const std::string& program) {
  std::string_view help = shell == "bash"   ? kBashHelp
                          : shell == "zsh"  ? kZshHelp
                          : shell == "fish" ? kFishHelp
                                            : kPowerShellHelp;
  // Help texts hold only the @PROGRAM@ mark, so one pass is enough; a new mark in them would need
  // its own fill.
  return fill(help, "@PROGRAM@", program);
}

}  // namespace tavori::cli
