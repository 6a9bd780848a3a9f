// Loading the video writer's module (video_writer.h).
#include <dlfcn.h>

#include <filesystem>

#include "host/capture/video_writer.h"

// Tries the folders in order and stops at the first that holds a regular file of the module's
// name. If that one cannot be loaded or gives no writer, the call fails there and later folders
// are not tried, so the message names the file at fault.
std::unique_ptr<VideoWriter> loadVideoWriter(const std::vector<std::string>& folders, std::string& error) {
  std::string looked;
  for (const std::string& folder : folders) {
    std::string path = folder + "/" + kVideoModuleName;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
      looked += (looked.empty() ? "" : ", ") + std::filesystem::path(folder).lexically_normal().string();
      continue;
    }
    // The module stays loaded to the end of the process: the writer's code is in it.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char* why = dlerror();
      error = "--video needs the video module, and " + path + " cannot be loaded: " + (why ? why : "unknown reason") +
              " (are FFmpeg's libraries installed?)";
      return nullptr;
    }
    auto make = reinterpret_cast<VideoWriter* (*)(int)>(dlsym(module, "quovelNewVideoWriter"));
    // The factory is asked with the interface number this program was built with. A null answer
    // and a missing symbol end alike, as a module that does not fit.
    VideoWriter* writer = make ? make(kVideoWriterInterface) : nullptr;
    if (!writer) {
      error = "--video needs the video module, and " + path + " is not one for this program (reinstall it)";
      return nullptr;
    }
    return std::unique_ptr<VideoWriter>(writer);
  }
  error = std::string("--video needs the video module ") + kVideoModuleName + ", which is not installed (looked in " +
          looked + ")";
  return nullptr;
}
