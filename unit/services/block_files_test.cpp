/*
 * Runs the block file services against real files in a scratch folder. svc_file_create leaves an
 * empty file behind; svc_file_open hands out a stream that svc_file_read and svc_file_write use at
 * offsets counted from the start of the file, until svc_file_close ends it. Each service reports
 * through a code passed by address, so the tests check that code after a call and then look at the
 * file from outside, by its size or its contents.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "services/services.h"
#include "support/run_program.h"

namespace {

// Gives -1 when stat fails, so a missing file is not mistaken for an empty one, whose size is 0.
long file_size_bytes(const std::string& name) {
    struct stat info;
    return stat(name.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

}  // namespace

TEST(FileCreate, CreatesAnEmptyFile) {
    ScratchDir dir;
    // A start value of -1 shows that the call itself stored the code.
    int code = -1;
    svc_file_create(dir.file("new.dat").c_str(), &code);
    EXPECT_EQ(code, SVC_OK);
    EXPECT_TRUE(dir.exists("new.dat"));
    EXPECT_EQ(file_size_bytes(dir.file("new.dat")), 0);
}

TEST(FileCreate, EmptiesAnExistingFile) {
    ScratchDir dir;
    // There must be old contents to lose; on a missing file this test would only repeat the one
    // above.
    dir.write("old.dat", "old contents");
    int code = -1;
    svc_file_create(dir.file("old.dat").c_str(), &code);
    EXPECT_EQ(code, SVC_OK);
    EXPECT_EQ(dir.read("old.dat"), "");
}

TEST(FileCreate, FailureIsCode10) {
    ScratchDir dir;
    int code = -1;
    svc_file_create(dir.file("no-such-folder/x.dat").c_str(), &code);
    EXPECT_EQ(code, SVC_ERR_FILE_CREATE);
}

TEST(FileOpen, CreatesOrEmptiesForReadingAndWriting) {
    ScratchDir dir;
    dir.write("old.dat", "old contents");
    int code = -1;
    std::FILE* file = svc_file_open(dir.file("old.dat").c_str(), &code);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(code, SVC_OK);
    // The size is taken while the stream is still open, so the emptying has to happen at the open
    // and not at the close.
    EXPECT_EQ(file_size_bytes(dir.file("old.dat")), 0);
    svc_file_close(file, &code);
    EXPECT_EQ(code, SVC_OK);

    file = svc_file_open(dir.file("fresh.dat").c_str(), &code);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(code, SVC_OK);
    svc_file_close(file, &code);
    EXPECT_TRUE(dir.exists("fresh.dat"));
}

TEST(FileOpen, FailureIsCode13AndNull) {
    ScratchDir dir;
    int code = -1;
    EXPECT_EQ(svc_file_open(dir.file("no-such-folder/x.dat").c_str(), &code), nullptr);
    EXPECT_EQ(code, SVC_ERR_FILE_OPEN);
}

TEST(FileReadWrite, BlocksAtOffsetsFromTheStart) {
    ScratchDir dir;
    int code = -1;
    std::FILE* file = svc_file_open(dir.file("blocks.dat").c_str(), &code);
    ASSERT_NE(file, nullptr);

    svc_file_write(file, 0, 5, "hello", &code);
    EXPECT_EQ(code, SVC_OK);
    svc_file_write(file, 10, 5, "world", &code);  // leaves a gap of zero bytes
    EXPECT_EQ(code, SVC_OK);
    // Goes back to offset 1 after a write that ended at 15, so the position has to come from the
    // argument and not from where the last write stopped.
    svc_file_write(file, 1, 3, "ELL", &code);     // overwrite inside the first block
    EXPECT_EQ(code, SVC_OK);

    char buffer[16] = {};
    // C wants a flush or a reposition between a write and a read on one stream. The test does
    // neither itself, so this depends on the service calls doing it.
    svc_file_read(file, 10, 5, buffer, &code);
    EXPECT_EQ(code, SVC_OK);
    EXPECT_EQ(std::string(buffer, 5), "world");
    svc_file_read(file, 0, 15, buffer, &code);
    EXPECT_EQ(code, SVC_OK);
    // The length 15 is needed: built from the literal alone, the string would end at the first
    // zero byte, after "hELLo".
    EXPECT_EQ(std::string(buffer, 15), std::string("hELLo\0\0\0\0\0world", 15));
    svc_file_close(file, &code);
    EXPECT_EQ(code, SVC_OK);
    EXPECT_EQ(file_size_bytes(dir.file("blocks.dat")), 15);
}

TEST(FileReadWrite, ShortReadIsCode11) {
    ScratchDir dir;
    int code = -1;
    std::FILE* file = svc_file_open(dir.file("short.dat").c_str(), &code);
    ASSERT_NE(file, nullptr);
    svc_file_write(file, 0, 4, "abcd", &code);
    ASSERT_EQ(code, SVC_OK);

    char buffer[8] = {};
    // Only two bytes lie between offset 2 and the end. The call reports a short read, yet the
    // bytes that were there are delivered.
    svc_file_read(file, 2, 4, buffer, &code);
    EXPECT_EQ(code, SVC_ERR_FILE_READ);
    EXPECT_EQ(std::string(buffer, 2), "cd");
    svc_file_read(file, 100, 1, buffer, &code);  // past the end: a seek succeeds
    EXPECT_EQ(code, SVC_ERR_FILE_READ);
    svc_file_read(file, 0, 4, buffer, &code);    // the code is set afresh each call
    EXPECT_EQ(code, SVC_OK);
    svc_file_close(file, &code);
}

TEST(FileReadWrite, NegativeOffsetIsCode14AndMovesNothing) {
    ScratchDir dir;
    int code = -1;
    std::FILE* file = svc_file_open(dir.file("seek.dat").c_str(), &code);
    ASSERT_NE(file, nullptr);
    svc_file_write(file, 0, 4, "abcd", &code);
    ASSERT_EQ(code, SVC_OK);

    // Known filler makes a read that touched the buffer show up.
    char buffer[4] = {'x', 'x', 'x', 'x'};
    svc_file_read(file, -1, 4, buffer, &code);
    EXPECT_EQ(code, SVC_ERR_FILE_SEEK);
    EXPECT_EQ(std::string(buffer, 4), "xxxx");
    svc_file_write(file, -100, 4, "zzzz", &code);
    EXPECT_EQ(code, SVC_ERR_FILE_SEEK);
    svc_file_close(file, &code);
    EXPECT_EQ(dir.read("seek.dat"), "abcd");
}

struct CountCase {
    // Reduced modulo 65,536 to give moved_bytes: 65537 leaves 1, and 0x12345678 leaves 0x5678,
    // which is 22136.
    uint32_t count_bytes;
    long moved_bytes;
};
constexpr CountCase count_cases[] = {
    {0, 0}, {1, 1}, {65535, 65535}, {65536, 0}, {65537, 1}, {0x12345678u, 0x5678},
};

TEST(FileReadWrite, OnlyTheLow16BitsOfTheCountCount) {
    std::vector<unsigned char> source(65536);
    for (size_t i = 0; i < source.size(); ++i) {
        // At positions 0, 1 and 22136 this pattern holds 1, 8 and 73, so a zero found there in the
        // target later proves that the byte was not read.
        source[i] = static_cast<unsigned char>(i * 7 + 1);
    }
    for (const CountCase& c : count_cases) {
        SCOPED_TRACE(c.count_bytes);
        ScratchDir dir;
        int code = -1;
        std::FILE* file = svc_file_open(dir.file("count.dat").c_str(), &code);
        ASSERT_NE(file, nullptr);
        // Only 65,536 bytes of source exist; a correct write never reads more.
        svc_file_write(file, 0, c.count_bytes, source.data(), &code);
        EXPECT_EQ(code, SVC_OK);
        // stat sees only what has left the stream buffer, so the size check needs the flush.
        std::fflush(file);
        EXPECT_EQ(file_size_bytes(dir.file("count.dat")), c.moved_bytes);

        // Fill the file to 65,535 bytes so every read can be complete.
        svc_file_write(file, 0, 65535, source.data(), &code);
        ASSERT_EQ(code, SVC_OK);
        // One byte more than the largest possible move, so target[moved] is still inside the
        // vector when moved is 65,535.
        std::vector<unsigned char> target(65536, 0);
        svc_file_read(file, 0, c.count_bytes, target.data(), &code);
        EXPECT_EQ(code, SVC_OK);
        const size_t moved = static_cast<size_t>(c.moved_bytes);
        EXPECT_EQ(std::memcmp(target.data(), source.data(), moved), 0);
        EXPECT_EQ(target[moved], 0) << "a byte past the count was read";
        svc_file_close(file, &code);
    }
}

TEST(FileReadWrite, ShortWriteIsCode12) {
    // /dev/full refuses every write; a block larger than the stream buffer
    // reaches the device inside the call, so fwrite reports the short write.
    int code = -1;
    std::FILE* file = svc_file_open("/dev/full", &code);
    if (file == nullptr) {
        GTEST_SKIP() << "/dev/full cannot be opened here";
    }
    std::vector<char> block(65535, 'x');
    svc_file_write(file, 0, 65535, block.data(), &code);
    EXPECT_EQ(code, SVC_ERR_FILE_WRITE);
    svc_file_close(file, &code);
    // The close reports success even after a failed write, so a caller learns of lost data only
    // from the code of the write.
    EXPECT_EQ(code, SVC_OK);
}

TEST(FileClose, CodeIsAlwaysZero) {
    ScratchDir dir;
    int code = -1;
    std::FILE* file = svc_file_open(dir.file("close.dat").c_str(), &code);
    ASSERT_NE(file, nullptr);
    // Set back to -1 because the open has already stored a code, which could otherwise pass for
    // the one from the close.
    code = -1;
    svc_file_close(file, &code);
    EXPECT_EQ(code, SVC_OK);
}
