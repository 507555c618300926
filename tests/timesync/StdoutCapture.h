// Catches everything written to standard output, by cout and printf alike, in the order written
// (cout is synchronised with stdio, so both share one buffer).
#pragma once

#include <string>

class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();

    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // What has reached the file so far, without flushing anything: what a reader of the
    // process's output would have seen by now.
    std::string Written() const;
    // Restores standard output and gives what was written since construction.
    std::string Finish();

private:
    int saved;
    int file;
};
