// Placeholder until the tune lands: the program file's head without a module.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_program_file DATA_DIR OUT_DIR\n");
    return 2;
  }
  std::vector<char> head(106'000, 0);
  std::ofstream(std::string(argv[2]) + "/quovel#1.exe", std::ios::binary).write(head.data(), head.size());
  return 0;
}
