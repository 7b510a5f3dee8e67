// The floor a join is measured against: a plain copy of the same size in user space, as the
// join moves its bytes, with no line looked at. It reads its inputs in turn, a block of
// 1,000,000 / n bytes at a time (a join's share of its piece buffer), copies each block into
// a row buffer of 1 MiB, more than once where the output is larger than the inputs, so that
// it writes as many bytes as the join, and writes the buffer out whenever it is full, into
// a new file whose room is reserved first (on ext4, as the join reserves its output's).
//
// Usage: bench_copy OUTPUT SIZE INPUT...   (OUTPUT must not exist; SIZE the join's bytes)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kPieceBuffer = 1000000;
constexpr std::size_t kRowBuffer = 1 << 20;

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t put = write(fd, data, size);
        if (put <= 0) return false;
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_copy OUTPUT SIZE INPUT...\n");
        return 2;
    }
    const long long size = std::atoll(argv[2]);
    std::vector<int> inputs;
    long long total = 0;
    for (int i = 3; i < argc; ++i) {
        int fd = open(argv[i], O_RDONLY);
        struct stat status;
        if (fd < 0 || fstat(fd, &status) != 0) return 1;
        inputs.push_back(fd);
        total += status.st_size;
    }
    int out = open(argv[1], O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (out < 0 || total <= 0) return 1;
    [[maybe_unused]] int reserved = fallocate(out, FALLOC_FL_KEEP_SIZE, 0, size);  // a hint, as the join's
    const std::size_t share = kPieceBuffer / inputs.size();
    std::vector<char> block(share), rows(kRowBuffer);
    std::size_t used = 0;
    long long read = 0, written = 0;
    for (bool more = true; more;) {
        more = false;
        for (int fd : inputs) {
            ssize_t got = ::read(fd, block.data(), share);
            if (got < 0) return 1;
            if (got == 0) continue;
            more = true;
            read += got;
            // The output's bytes that this much of the input stands for.
            long long due = read * size / total;
            while (written < due) {
                std::size_t take = static_cast<std::size_t>(due - written);
                if (take > static_cast<std::size_t>(got)) take = static_cast<std::size_t>(got);
                if (take > kRowBuffer - used) take = kRowBuffer - used;
                std::memcpy(rows.data() + used, block.data(), take);
                used += take;
                written += static_cast<long long>(take);
                if (used == kRowBuffer) {
                    if (!writeAll(out, rows.data(), used)) return 1;
                    used = 0;
                }
            }
        }
    }
    if (!writeAll(out, rows.data(), used)) return 1;
    [[maybe_unused]] int trimmed = ftruncate(out, written);  // gives back the room not used, as the join
    return close(out) == 0 ? 0 : 1;
}
