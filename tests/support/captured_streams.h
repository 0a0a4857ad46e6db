#pragma once

// Streams that write to memory, for running a command or a command tree in-process.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "streams.h"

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

  Streams streams() const { return {.out = out_, .err = err_}; }

  // What was written so far.
  std::string out() {
    std::fflush(out_);  // brings the buffer and its size up to date
    return std::string(outText_, outSize_);
  }
  std::string err() {
    std::fflush(err_);
    return std::string(errText_, errSize_);
  }

 private:
  char* outText_ = nullptr;
  char* errText_ = nullptr;
  size_t outSize_ = 0;
  size_t errSize_ = 0;
  std::FILE* out_;
  std::FILE* err_;
};

}  // namespace tavori::rig
