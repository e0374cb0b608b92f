// Content named as on a case-insensitive file system: files copied from a Windows
// folder keep whatever letter case their tools wrote, and the names inside the
// content (texture names in .x files) matched there in any case.
#pragma once
#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

class ContentNameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ContentLookup {
public:
    // `notice` is told, once per name, each name that was found only by ignoring case.
    explicit ContentLookup(std::function<void(const std::string&)> notice = {});

    // The file for a data path ("\Textures\Caverne\rock.tga") in `folder`. A name that
    // exists exactly is used as it is, at the cost of one lstat, and never looked up
    // again. Otherwise each component is looked for in its folder's listing ignoring
    // letter case; with no match the exact path comes back, for the loader to report
    // as missing. Throws ContentNameError, before anything is listed, for a name that
    // is absolute or climbs out with "..", and for a component that matches two names
    // differing only in case (naming both) or that would lead out of `folder`, through
    // a link or through a folder reached by one: names are looked up inside it only.
    std::string Resolve(const std::string& folder, const std::string& backslashPath);

    // For a path Resolve found ignoring case, the name it was asked for
    // ("Meshes/Tempio/Caverne.x"); else "".
    std::string AskedFor(const std::string& path) const;

private:
    const std::vector<std::string>& Listing(const std::string& dir);
    bool Inside(const std::string& path);

    std::function<void(const std::string&)> notice_;
    std::string folder_, realFolder_;
    std::unordered_map<std::string, std::string> resolved_;
    std::unordered_map<std::string, std::vector<std::string>> listings_;
    std::unordered_map<std::string, std::string> askedFor_;
};

// True when `folder` holds a folder `name` ("Meshes") in any letter case.
bool HoldsFolderIgnoringCase(const std::string& folder, const std::string& name);
