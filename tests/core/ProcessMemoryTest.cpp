/*
 * Tests ProcessMemory's reclaiming of file-backed pages. MappedFile writes a 64-page temporary
 * file with a known byte pattern and maps it privately. Its sum() reads every 97th byte, which
 * both pulls pages into memory and shows whether their contents survived. expectedSum computes the
 * same sample from the pattern alone. Each test maps its own file, and the destructor unmaps it.
 */
#include "platform/core/ProcessMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

constexpr size_t pageCount = 64;

struct MappedFile {
    size_t size = pageCount * size_t(sysconf(_SC_PAGESIZE));
    unsigned char* bytes = nullptr;

    explicit MappedFile(int protection)
    {
        // Unlinked at once, so the file lives on only through the descriptor and then the mapping,
        // and nothing is left in /tmp.
        char path[] = "/tmp/tw-reclaim-XXXXXX";
        int fd = mkstemp(path);
        unlink(path);
        std::vector<unsigned char> content(size);
        // Each byte is offset times 7 kept to its low byte; for example, offset 40 holds 24.
        for (size_t offset = 0; offset < size; ++offset)
            content[offset] = static_cast<unsigned char>(offset * 7);
        bool written = write(fd, content.data(), size) == ssize_t(size);
        // MAP_PRIVATE means pages the process writes become its own copies, which the second test
        // relies on.
        void* mapped = mmap(nullptr, size, protection, MAP_PRIVATE, fd, 0);
        close(fd);
        // After a short write or a failed mmap, bytes stays null, and each test asserts on that
        // before touching memory.
        if (written && mapped != MAP_FAILED)
            bytes = static_cast<unsigned char*>(mapped);
    }
    ~MappedFile()
    {
        if (bytes)
            munmap(bytes, size);
    }
    unsigned sum() const
    {
        unsigned total = 0;
        // A step of 97 is smaller than a page, so every page is read; overflow of the unsigned
        // total wraps the same way in expectedSum.
        for (size_t offset = 0; offset < size; offset += 97)
            total += bytes[offset];
        return total;
    }
};

unsigned expectedSum(size_t size)
{
    unsigned total = 0;
    for (size_t offset = 0; offset < size; offset += 97)
        total += static_cast<unsigned char>(offset * 7);
    return total;
}

}  // namespace

TEST(ProcessMemoryTest, AReclaimedFileLeavesTheResidentSetAndReadsTheSameAfter)
{
    MappedFile file(PROT_READ);
    ASSERT_NE(file.bytes, nullptr);
    unsigned before = file.sum();
    EXPECT_EQ(before, expectedSum(file.size));
    ASSERT_GT(ProcessMemory::residentKilobytesOfMappedFile(file.bytes), 0);

    // An address inside the mapping, here its middle, is enough to name it; afterwards none of it
    // is resident, yet reading again gives the same bytes back from the file.
    EXPECT_TRUE(ProcessMemory::reclaimMappedFiles({file.bytes + file.size / 2}));
    EXPECT_EQ(ProcessMemory::residentKilobytesOfMappedFile(file.bytes), 0);
    EXPECT_EQ(file.sum(), before);
}

TEST(ProcessMemoryTest, WhatTheProcessWroteToAFileMappingIsKept)
{
    // A library's relocated constants: a private mapping written once, then
    // made read-only.
    MappedFile file(PROT_READ | PROT_WRITE);
    ASSERT_NE(file.bytes, nullptr);
    // The written pages differ from the file, so dropping them would bring back the file's pattern
    // instead of 0xAB.
    std::memset(file.bytes, 0xAB, file.size);
    ASSERT_EQ(mprotect(file.bytes, file.size, PROT_READ), 0);

    ProcessMemory::reclaimMappedFiles({file.bytes});
    for (size_t offset = 0; offset < file.size; offset += 509)
        ASSERT_EQ(file.bytes[offset], 0xAB) << offset;
}

TEST(ProcessMemoryTest, OnlyMappedFilesAreReclaimed)
{
    std::vector<int> onTheHeap(16);
    // Heap, stack and null addresses are not file mappings, so each call reports false, and the
    // resident size of a stack address is -1.
    EXPECT_FALSE(ProcessMemory::reclaimMappedFiles({onTheHeap.data()}));
    int onTheStack = 0;
    EXPECT_FALSE(ProcessMemory::reclaimMappedFiles({&onTheStack}));
    EXPECT_FALSE(ProcessMemory::reclaimMappedFiles({nullptr}));
    EXPECT_EQ(ProcessMemory::residentKilobytesOfMappedFile(&onTheStack), -1);
}
