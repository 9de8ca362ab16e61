/*
 * Gives a test a private folder on disk that lives as long as its TTempFolder object, plus helpers
 * that write and read whole files as raw bytes.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>

namespace orlavec::test {

// A fresh folder for one test, removed with everything in it afterwards.
class TTempFolder {
public:
    TTempFolder() {
        // mkdtemp needs the six X at the end and overwrites them in place, so the path is taken
        // from the string after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "orlavec-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            FPath = pattern;
        }
    }
    ~TTempFolder() {
        // Folders a test made read-only are opened up again so that their content can go.
        std::error_code ignored;
        // The root comes first, since the walk below cannot list a folder without read permission.
        // Errors go to the error_code because an exception leaving a destructor would end the
        // program.
        std::filesystem::permissions(FPath, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        for (auto it = std::filesystem::recursive_directory_iterator(FPath, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            // Each folder is opened up before increment descends into it. Symlinks are skipped, as
            // changing permissions follows the link to a target that may lie outside.
            if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
            }
        }
        std::filesystem::remove_all(FPath, ignored);
    }
    // A copy would delete the same folder a second time, possibly while the other object still
    // uses it.
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    std::string Path(const std::string& name) const { return (FPath / name).string(); }
    const std::filesystem::path& Root() const { return FPath; }

private:
    std::filesystem::path FPath;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadBytes(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace orlavec::test
