// bare_read FILE: read() the file through a 1 MB buffer and nothing else,
// the least any program that shows the file must do.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  constexpr std::size_t Size = std::size_t{1} << 20;
  std::unique_ptr<char[]> buffer(new char[Size]);
  unsigned long long total = 0, sum = 0;
  for (;;) {
    const ssize_t n = read(fd, buffer.get(), Size);
    if (n <= 0) break;
    total += static_cast<unsigned long long>(n);
    sum += static_cast<unsigned char>(buffer[n - 1]);  // the bytes are there, not only counted
  }
  close(fd);
  std::printf("%llu %llu\n", total, sum);
  return 0;
}
