// A memory-bandwidth load for the benchmarks: THREADS threads each copy one half of an array of MiB
// mebibytes (default 512) to the other, over and over, until the process is stopped.
//
//   MemoryLoad THREADS [MiB]
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  const int threads = argc > 1 ? std::atoi(argv[1]) : 1;
  const std::size_t bytes = (argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 512) << 20;
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([bytes] {
      std::vector<char> array(bytes, 1);
      char* a = array.data();
      const std::size_t half = bytes / 2;
      for (;;) {
        std::memcpy(a + half, a, half);
        std::memcpy(a, a + half, half);
      }
    });
  for (std::thread& t : pool) t.join();
}
