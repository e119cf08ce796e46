/*
 * output.h - an output file of the tool.  It is written under a temporary
 * name next to its target and renamed into place only on commit, so that a
 * failed or interrupted run never leaves a half-written file under the
 * user's name.  SIGINT, SIGTERM and SIGHUP remove the temporary file.  An
 * output that is a symbolic link is written through to its target, as cp
 * does.  Messages always name the path the user gave.
 */
#ifndef RASTKIT_TOOL_OUTPUT_H
#define RASTKIT_TOOL_OUTPUT_H

#include <rastkit.h>

#include <cstddef>
#include <string>

class OutputFile {
  public:
    explicit OutputFile(std::string path);
    ~OutputFile();  // removes the temporary file unless committed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    /* A TIFF handle writing the temporary file (mode "w", "wb", with "8"
     * for BigTIFF), named after the user's path; null with a message on
     * failure.  Its 64-bit procedures let a BigTIFF output pass 4 GiB. */
    TIFFHandle *openTiff(const char *mode);
    /* Creates the temporary file for write(); false with a message. */
    bool create();
    /* Writes all n bytes; after the first failure, writes nothing more. */
    bool write(const void *data, size_t n);

    /* Whether a system call on the file failed; report() says so once. */
    bool failed() const { return errno_ != 0; }
    void report(const char *where);

    const std::string &path() const { return path_; }
    bool commit();

  private:
    std::string path_, target_, temp_;
    int fd_ = -1, errno_ = 0;
    bool created_ = false, reported_ = false, committed_ = false;

    friend struct OutputProcs;
};

/* Installs the signal handlers that remove the current temporary file. */
void installSignalCleanup();

#endif
