#pragma once

// Streams that write to memory, for running a command or a command tree in-process.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/command.h"

namespace tavori::rig {

class CapturedStreams {
 public:
  CapturedStreams()
      : out_(open_memstream(&outText_, &outSize_)), err_(open_memstream(&errText_, &errSize_)) {}
  ~CapturedStreams() {
    std::fclose(out_);
    std::fclose(err_);
    std::free(outText_);
    std::free(errText_);
  }
  CapturedStreams(const CapturedStreams&) = delete;
  CapturedStreams& operator=(const CapturedStreams&) = delete;

  cli::Streams streams() const { return {.out = out_, .err = err_}; }

  // What was written so far.
  std::string out() { return text(out_, outText_, outSize_); }
  std::string err() { return text(err_, errText_, errSize_); }

 private:
  static std::string text(std::FILE* stream, const char* buffer, size_t size) {
    std::fflush(stream);
    return std::string(buffer, size);
  }

  char* outText_ = nullptr;
  char* errText_ = nullptr;
  size_t outSize_ = 0;
  size_t errSize_ = 0;
  std::FILE* out_;
  std::FILE* err_;
};

}  // namespace tavori::rig
