// Measures what one system request of each kind the record layer makes costs on this machine.
//
// Usage: syscall-cost FOLDER
// Makes a scratch file of 4,096 records of 261 bytes in FOLDER and prints, for each
// request, the median nanoseconds per call over several rounds, one tab-separated
// line each: lseek-set, lseek-cur, fstat, then for 261 and 2273 bytes read, write (in
// place), fstat + write and statx(STATX_SIZE) + write. The tools' time per record is
// about the sum over their requests.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRecords = 4096;
constexpr int kRounds = 7;

template <typename Body> double nanosecondsPerCall(Body body) {
    std::vector<double> rounds;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = Clock::now();
        body();
        const double elapsed =
            std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        rounds.push_back(elapsed / kRecords);
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}

bool makeFile(const std::string& path, std::size_t recordSize) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const std::vector<char> bytes(recordSize * kRecords, 'x');
    const bool whole =
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // The boards are synced before every timed run: their pages are clean.
    ::fsync(fd);
    ::close(fd);
    return whole;
}

// Sequential transfers of recordSize bytes over the whole file, as dd does them.
void transfers(const std::string& path, std::size_t recordSize) {
    const int fd = ::open(path.c_str(), O_RDWR);
    std::vector<char> buffer(recordSize);
    const double reads = nanosecondsPerCall([&] {
        ::lseek(fd, 0, SEEK_SET);
        for (int i = 0; i < kRecords; ++i)
            if (::read(fd, buffer.data(), recordSize) != static_cast<ssize_t>(recordSize))
                std::perror("read");
    });
    const double writes = nanosecondsPerCall([&] {
        ::lseek(fd, 0, SEEK_SET);
        for (int i = 0; i < kRecords; ++i)
            if (::write(fd, buffer.data(), recordSize) != static_cast<ssize_t>(recordSize))
                std::perror("write");
    });
    // A size request before each write, as the tools' end test makes one: fstat
    // reports the file's times, statx asked for the size alone does not.
    struct stat info {};
    const double afterFstat = nanosecondsPerCall([&] {
        ::lseek(fd, 0, SEEK_SET);
        for (int i = 0; i < kRecords; ++i) {
            ::fstat(fd, &info);
            if (::write(fd, buffer.data(), recordSize) != static_cast<ssize_t>(recordSize))
                std::perror("write");
        }
    });
    struct statx sizeOnly {};
    const double afterStatx = nanosecondsPerCall([&] {
        ::lseek(fd, 0, SEEK_SET);
        for (int i = 0; i < kRecords; ++i) {
            ::statx(fd, "", AT_EMPTY_PATH, STATX_SIZE, &sizeOnly);
            if (::write(fd, buffer.data(), recordSize) != static_cast<ssize_t>(recordSize))
                std::perror("write");
        }
    });
    std::printf("read-%zu\t%.0f\nwrite-%zu\t%.0f\nfstat+write-%zu\t%.0f\nstatx+write-%zu\t%.0f\n",
                recordSize, reads, recordSize, writes, recordSize, afterFstat, recordSize,
                afterStatx);
    ::close(fd);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: syscall-cost FOLDER\n");
        return 2;
    }
    const std::string small = std::string(argv[1]) + "/syscall-cost-261.tmp";
    const std::string large = std::string(argv[1]) + "/syscall-cost-2273.tmp";
    if (!makeFile(small, 261) || !makeFile(large, 2273)) {
        std::perror("syscall-cost");
        return 1;
    }
    const int fd = ::open(small.c_str(), O_RDWR);
    const double seekSet = nanosecondsPerCall([&] {
        for (int i = 0; i < kRecords; ++i)
            ::lseek(fd, static_cast<off_t>(i) * 261, SEEK_SET);
    });
    const double seekCur = nanosecondsPerCall([&] {
        for (int i = 0; i < kRecords; ++i)
            ::lseek(fd, 0, SEEK_CUR);
    });
    struct stat info {};
    const double fileStat = nanosecondsPerCall([&] {
        for (int i = 0; i < kRecords; ++i)
            ::fstat(fd, &info);
    });
    ::close(fd);
    std::printf("lseek-set\t%.0f\nlseek-cur\t%.0f\nfstat\t%.0f\n", seekSet, seekCur, fileStat);
    transfers(small, 261);
    transfers(large, 2273);
    ::unlink(small.c_str());
    ::unlink(large.c_str());
    return 0;
}
