// The web edition's program: the magazine on the virtual PC in a browser tab. The page passes what
// its address asks for as arguments: --keys SCRIPT and --frames N (deterministic), --link ADDRESS
// (any address opens the magazine: a bad one at the nearest screen, with a message).
// The issue comes from the issue file the page fetched (docs/issue-file.md): its load image, and
// its program file "quovel#1.exe" with the tune, which stands in DOS's directory.
#include <emscripten.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "content/issue/issue_file.h"
#include "magazine/control/startup.h"
#include "host/run/machine_setup.h"
#include "host/run/runner.h"
#include "host/web/web_backend.h"
#include "machine/machine.h"

EM_JS(void, js_ended, (const char* how, const char* text), { QuovelPage.ended(UTF8ToString(how), UTF8ToString(text)); });
// The issue file as the page fetched it: its length and bytes, or why it could not be fetched.
EM_JS(void, js_issue_name, (char* to, int size), { QuovelIssue.name(to, size); });
EM_JS(int, js_issue_size, (), { return QuovelIssue.size(); });
EM_JS(void, js_issue_copy, (uint8_t* to), { QuovelIssue.copy(to); });
EM_JS(int, js_issue_problem, (char* to, int size), { return QuovelIssue.problem(to, size); });
EM_JS(void, js_console, (const char* text), { QuovelPage.console(UTF8ToString(text)); });

namespace {
bool parseArguments(int argc, char** argv, WebOptions& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) return error = a + " needs a value", false;
    std::string v = argv[++i];
    if (a == "--keys") {
      if (!parseKeyScript(v, o.keys, error)) return false;
    } else if (a == "--frames") {
      if (v.empty() || v.size() > 12 || v.find_first_not_of("0123456789") != std::string::npos || std::stoull(v) == 0)
        return error = "frames: \"" + v + "\" is not a frame number above 0", false;
      o.frames = std::stoull(v);
    } else if (a == "--link") {  // as the page's address has it, %-escapes and all
      readPageAddress(v, o.link, o.linkProblem);  // else the nearest screen, with a message
      o.hasLink = true;
    } else {
      return error = "unknown argument " + a, false;
    }
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  WebOptions wo;
  std::string error;
  if (!parseArguments(argc, argv, wo, error)) {
    js_ended("error", error.c_str());
    return 2;
  }
  if (wo.frames) wo.hasLink = false;  // a deterministic run follows its script alone

  std::vector<uint8_t> image, programFile;
  {
    std::array<char, 1024> problem{};
    if (js_issue_problem(problem.data(), static_cast<int>(problem.size()))) {
      js_ended("error", problem.data());
      return 2;
    }
    std::array<char, 1024> name{};
    js_issue_name(name.data(), static_cast<int>(name.size()));
    std::vector<uint8_t> file(static_cast<size_t>(js_issue_size()));
    js_issue_copy(file.data());
    if (!readIssueFile(file.data(), file.size(), name.data(), image, programFile, error)) {
      js_ended("error", error.c_str());
      return 2;
    }
  }

  // The machine as the program's default, in the page's file system, with none of the host's
  // variables; DOS's text goes to the page's console.
  MachineSettings settings;
  settings.config.dosDirectory = "/";
  settings.hostEnvironment = false;
  MachineConfig mc = machineConfigFor(image, &programFile, settings);
  mc.consoleSink = [](const std::string& text) { js_console(text.c_str()); };

  auto backend = std::make_unique<WebBackend>(wo);
  Machine machine(mc, *backend);
  Program program{reloadProgramData, startUp, image.data(), static_cast<uint32_t>(image.size())};
  RunOutcome out = runProgram(machine, program);
  backend->finish();
  switch (out.how) {
    case RunOutcome::How::Exited: js_ended("exited", machine.consoleText().c_str()); break;
    case RunOutcome::How::Ended: js_ended("ended", out.message.c_str()); break;
    case RunOutcome::How::Fault: js_ended("fault", ("the machine stopped: " + out.message).c_str()); break;
  }
  return out.how == RunOutcome::How::Fault ? 3 : out.exitCode;
}
