// Load and save states: one line per call at the length the caller gives, bytes in binary mode.
#include "hostapp/scene/state_io.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kempt::host {
namespace {

// One row per call, run in order against a single reader, so what a row gets depends on the lines
// that earlier rows consumed.
struct Read {
    int length;
    int result;
    const char *buffer;
};

TEST(StateReader, ReadsOneLinePerCallCutToTheLength)
{
    const std::vector<std::string> lines = {"Version 2.00", "", "0123456789", "Damping 0.500000",
                                            "tail"};
    StateReader reader(lines);
    const HostLoadState *state = reader.state();
    EXPECT_EQ(state->ioMode, HOST_IO_TEXT);
    const Read reads[] = {
        {64, 12, "Version 2.00"},
        {64, 0, ""},
        {5, 4, "0123"},               // cut to length - 1; the rest of the line is dropped
        {17, 16, "Damping 0.500000"}, // exactly fits with its terminator
        {0, 0, "untouched"},          // no room at all: the line is taken, nothing copied
        {64, -1, ""},                 // no line left
        {64, -1, ""},
    };
    for (const Read &read : reads) {
        char buffer[80];
        // The marker is rewritten before each call. It separates a read that stores an empty
        // string, as for the blank line and at the end, from one that stores nothing, as with
        // length 0.
        std::strcpy(buffer, "untouched");
        EXPECT_EQ(state->read(state->readData, buffer, read.length), read.result)
            << "length " << read.length;
        EXPECT_STREQ(buffer, read.buffer) << "length " << read.length;
    }
    // Seven calls consume five lines: the length 0 call uses up "tail", and the two calls that
    // return -1 consume nothing.
    EXPECT_EQ(reader.consumed(), lines.size());
}

TEST(StateReader, ReadsBytesInBinaryMode)
{
    const std::vector<std::uint8_t> bytes = {1, '1', '1', 0, 0, 0, 0, 0, 0, 23, 'B'};
    StateReader reader(bytes);
    const HostLoadState *state = reader.state();
    EXPECT_EQ(state->ioMode, HOST_IO_BINARY);
    char buffer[16] = {};
    EXPECT_EQ(state->read(state->readData, buffer, 1), 1);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(state->read(state->readData, buffer, 8), 8);
    // Compared by memory because the value holds zero bytes, where a string comparison would stop
    // after "11".
    EXPECT_EQ(std::memcmp(buffer, "11\0\0\0\0\0\0", 8), 0);
    // Of the 11 bytes, 1 and then 8 are gone, so a request for 8 returns the 2 left. Only the call
    // after that reports the end with -1.
    EXPECT_EQ(state->read(state->readData, buffer, 8), 2) << "what is left";
    EXPECT_EQ(buffer[1], 'B');
    EXPECT_EQ(state->read(state->readData, buffer, 8), -1);
}

TEST(StateWriter, KeepsEachLineAsWritten)
{
    StateWriter writer(HOST_IO_TEXT);
    const HostSaveState *state = writer.state();
    EXPECT_EQ(state->ioMode, HOST_IO_TEXT);
    state->write(state->writeData, "Version 2.00", -1);
    // A length of -1 takes the text up to its terminator, while an explicit length counts
    // characters: 7 keeps "Sides 1", and 11 carries the zero inside the next string. A null buffer
    // still adds an empty line, even with length 5.
    state->write(state->writeData, "Sides 1 and more", 7);
    state->write(state->writeData, "zero\0inside", 11);
    state->write(state->writeData, "", -1);
    state->write(state->writeData, nullptr, 5);
    EXPECT_EQ(writer.lines(), (std::vector<std::string>{"Version 2.00", "Sides 1",
                                                        std::string("zero\0inside", 11), "", ""}));
    EXPECT_FALSE(writer.failed());
}

TEST(StateWriter, AppendsBytesInBinaryMode)
{
    StateWriter writer(HOST_IO_BINARY);
    const HostSaveState *state = writer.state();
    state->write(state->writeData, "\x01", 1);
    state->write(state->writeData, "BIMG0006(none)", 14);
    // 1 + 14 bytes run together with no separator or terminator, so the closing parenthesis lands
    // at index 14.
    EXPECT_EQ(writer.bytes().size(), 15u);
    EXPECT_EQ(writer.bytes()[0], 1);
    EXPECT_EQ(writer.bytes()[14], ')');
    EXPECT_TRUE(writer.lines().empty());
}

} // namespace
} // namespace kempt::host
