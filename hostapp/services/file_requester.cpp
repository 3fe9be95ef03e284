/*
 * Answers file requests from a queue of prepared paths and records each request with its outcome.
 * An answer leaves the queue before its size is checked, so one that is refused is used up too.
 */
#include "hostapp/services/file_requester.h"

#include <cstring>

namespace kempt::host {

namespace {

void copyInto(char *buffer, const std::string &text, int bufferLength)
{
    if (!buffer || bufferLength <= 0)
        return;
    size_t count = std::min(text.size(), size_t(bufferLength - 1));
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
}

} // namespace

int FileRequester::request(const char *title, char *fileName, char *path, char *fullName,
                           int bufferLength)
{
    // Taken first, because fileName is also an output and is overwritten below.
    Request record{title ? title : "", fileName ? fileName : "", false};
    if (answers_.empty() || !fullName || bufferLength <= 0) {
        requests_.push_back(record);
        return 0;
    }
    std::string answer = answers_.front();
    answers_.pop_front();
    // The terminator needs a byte: a bufferLength of 10 accepts at most 9 characters.
    if (answer.size() >= size_t(bufferLength)) {
        requests_.push_back(record);
        return 0;
    }
    // "/a/b.txt" splits into "/a" and "b.txt"; without a slash the folder is empty.
    size_t slash = answer.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : answer.substr(0, slash);
    std::string name = slash == std::string::npos ? answer : answer.substr(slash + 1);
    copyInto(fullName, answer, bufferLength);
    copyInto(fileName, name, bufferLength);
    copyInto(path, folder, bufferLength);
    record.confirmed = true;
    requests_.push_back(record);
    return 1;
}

} // namespace kempt::host
