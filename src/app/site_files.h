#pragma once
// The built front end as a folder of static files, and the one rule by which a request
// path becomes a file of it. Both the window and browser mode serve through it, so a
// page can never read anything outside the folder: not through "..", encoded or not,
// not through backslashes, absolute paths or symbolic links that lead out.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace qa {

// A folder whose canonical path is known.
struct SiteRoot {
  std::filesystem::path dir;  // canonical
};

struct SiteFile {
  std::filesystem::path path;  // canonical, inside the root
  std::string mime_type;
};

// The front end's folder: webui/dist under the program folder.
std::filesystem::path frontend_dist_dir(const std::filesystem::path& program_dir);

// dir as a site root when it holds index.html; nullopt otherwise.
std::optional<SiteRoot> open_site_root(const std::filesystem::path& dir);

// What a user sees when the front end was never built: three lines on err.
void print_frontend_missing(std::ostream& err);

// url_path: the request target's path (a query or fragment is cut off), percent-encoded
// as it came. "/" and folders give their index.html. nullopt for anything that is not
// a regular file inside the root (the caller answers 404).
std::optional<SiteFile> resolve_site_file(const SiteRoot& root, std::string_view url_path);

struct SiteContent {
  SiteFile file;
  std::string body;
};

// The file resolve_site_file finds, read; nullopt when there is none or it cannot be read.
std::optional<SiteContent> load_site_file(const SiteRoot& root, std::string_view url_path);

// By the file name's extension, case ignored; application/octet-stream when unknown.
std::string mime_type_for(const std::filesystem::path& file);

// Decodes %XX once; nullopt for a malformed escape.
std::optional<std::string> percent_decode(std::string_view text);

}  // namespace qa
