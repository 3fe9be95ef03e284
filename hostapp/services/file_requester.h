#pragma once

#include <deque>
#include <string>

namespace kempt::host {

/// "File Request" without a window: each request takes the next queued answer; with none
/// queued the request is cancelled.
class FileRequester {
public:
    struct Request {
        std::string title;
        std::string initialName;
        bool confirmed;
    };

    void queueAnswer(const std::string &path) { answers_.push_back(path); }
    size_t pendingAnswers() const { return answers_.size(); }
    const std::deque<Request> &requests() const { return requests_; }

    /// Fills fullName (and fileName and path with its parts) from the next answer, each cut to
    /// bufferLength - 1 characters. An answer that does not fit is refused as cancelled rather
    /// than handed over cut short. Returns non-zero when an answer was given.
    int request(const char *title, char *fileName, char *path, char *fullName, int bufferLength);

private:
    std::deque<std::string> answers_;
    std::deque<Request> requests_;
};

} // namespace kempt::host
