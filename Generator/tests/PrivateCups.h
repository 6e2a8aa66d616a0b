// A private CUPS server for the print tests: its own configuration, spool and socket in a
// temporary folder, one queue "vesk_test" whose backend keeps every job as a file, one queue
// "vesk_broken" whose jobs fail, and one queue "vesk_paused" that is stopped, so its jobs wait in it.
// Stopped and removed when the object ends.
#pragma once

#include <string>
#include <vector>

namespace GeneratorTest {

class PrivateCups {
public:
    PrivateCups();
    ~PrivateCups();
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    // False (with the reason in Error) when the server did not come up.
    bool Running() const { return pid_ > 0 && error_.empty(); }
    const std::string& Error() const { return error_; }
    // The files the test queue printed, in job order, once `count` jobs have arrived (or after
    // `timeoutMs`); each job's options are in the file of the same name with ".options" appended.
    std::vector<std::string> WaitForJobs(std::size_t count, int timeoutMs = 60000) const;

private:
    std::string folder_;
    std::string error_;
    int pid_ = -1;
};

}  // namespace GeneratorTest
