#pragma once
// Runs the headless host on the built core as a separate process and collects
// what it prints, and writes small files for it to load.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace host_test {

struct host_result {
  int status = -1;  // exit status; -1 when the host died from a signal
  std::string out, err;

  bool has_err(const std::string& text) const { return err.find(text) != std::string::npos; }
  bool has_out(const std::string& text) const { return out.find(text) != std::string::npos; }
  // The stdout line that starts with prefix, without the prefix; empty when none.
  std::string out_line(const std::string& prefix) const {
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    return {};
  }
};

inline std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  q += '\'';
  return q;
}

inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A directory of its own under the system's temporary directory, removed with the object.
class temp_dir {
 public:
  temp_dir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quendel-test-XXXXXX").string();
    if (mkdtemp(tmpl.data())) path_ = tmpl;
  }
  ~temp_dir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::string p = file(name);
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
  }

 private:
  std::filesystem::path path_;
};

// quendel_host [args] CORE [game]; the game is left out when empty. cwd: the
// directory the host runs in (default: the test's own).
inline host_result run_host(const std::vector<std::string>& args, const std::string& game = {},
                            const std::string& cwd = {}) {
  temp_dir out_dir;
  std::string cmd;
  if (!cwd.empty()) {
    cmd = "cd " + quote(cwd);
    cmd += " && ";
  }
  cmd += quote(QUENDEL_HOST_PATH);
  auto add = [&cmd](const char* sep, const std::string& word) {
    cmd += sep;
    cmd += quote(word);
  };
  for (const std::string& a : args) add(" ", a);
  add(" ", QUENDEL_CORE_PATH);
  if (!game.empty()) add(" ", game);
  add(" >", out_dir.file("out"));
  add(" 2>", out_dir.file("err"));
  cmd += " </dev/null";
  host_result r;
  int rc = std::system(cmd.c_str());
  if (rc != -1 && WIFEXITED(rc)) r.status = WEXITSTATUS(rc);
  r.out = read_text(out_dir.file("out"));
  r.err = read_text(out_dir.file("err"));
  return r;
}

}  // namespace host_test
