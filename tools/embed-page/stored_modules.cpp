/*
 * Turns the page's modules into their stored form, with imports pointing at content-hashed paths.
 * File names are checked and indexed first, then the references of each module are collected and
 * matched against that index, and only then does the store run. It works by recursion: a module's
 * digest covers its rewritten text, so the paths of its imports must be known before its own. The
 * first error ends the work and no partial result is returned.
 */
#include "tools/embed-page/stored_modules.hpp"

#include <cstddef>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "tools/embed-page/digest.hpp"
#include "tools/embed-page/module_references.hpp"
#include "tools/embed-page/page_rewrite.hpp"

namespace tavrelle {

namespace {

// Stores the modules depth first, so that each one is stored after every module it imports.
class ModuleStore {
public:
    ModuleStore(std::span<const ModuleSource> modules,
                std::vector<std::vector<ModuleReference>> references,
                std::map<std::string_view, std::size_t> index_of)
        : modules_(modules)
        , references_(std::move(references))
        , index_of_(std::move(index_of))
        , stored_(modules.size())
        , on_trail_(modules.size(), false)
    {
    }

    std::expected<void, std::string> store(std::size_t index)
    {
        if (stored_[index]) {
            return {};
        }
        // Reaching a module whose own imports are still being stored means a circle; without this
        // check the recursion would not end. A module that imports itself is caught here too.
        if (on_trail_[index]) {
            return std::unexpected(circle_back_to(index));
        }
        on_trail_[index] = true;
        trail_.push_back(index);
        const ModuleSource& module = modules_[index];
        std::string text;
        std::size_t copied = 0;
        for (const ModuleReference& reference : references_[index]) {
            // The lookup cannot throw, because store_modules has already matched each reference
            // against this index.
            const std::size_t imported = index_of_.at(reference.file_name);
            if (auto done = store(imported); !done) {
                return done;
            }
            // Copies the text between the previous path and this one, which relies on references
            // in ascending order. In "import './b.js';" the path has offset 8 and length 6: eight
            // characters are copied, the stored path follows, and copying resumes at 14, the
            // closing quote.
            text.append(module.text, copied, reference.offset - copied);
            text.append(stored_[imported]->path);
            copied = reference.offset + reference.length;
        }
        text.append(module.text, copied);
        const std::string_view file_name = module.file_name;
        const std::string_view name = index == 0
            ? entry_module_name
            : file_name.substr(0, file_name.size() - std::string_view(".js").size());
        // Braced initializers are evaluated left to right, so the digest is taken before the text
        // is moved away.
        stored_[index] = StoredModule{hashed_module_path(name, sha256(text)), std::move(text)};
        trail_.pop_back();
        on_trail_[index] = false;
        return {};
    }

    // Call once, after store has succeeded for each index: an empty slot must not be dereferenced,
    // and the texts are moved out.
    std::vector<StoredModule> take()
    {
        std::vector<StoredModule> out;
        out.reserve(stored_.size());
        for (auto& module : stored_) {
            out.push_back(std::move(*module));
        }
        return out;
    }

private:
    // "the page's modules import one another in a circle: a.js -> b.js -> a.js"
    std::string circle_back_to(std::size_t index) const
    {
        std::string circle;
        bool in_circle = false;
        for (const std::size_t on : trail_) {
            // The trail may begin with modules that only lead to the circle. With main.js, a.js,
            // b.js on it and b.js importing a.js, main.js is left out.
            in_circle = in_circle || on == index;
            if (in_circle) {
                circle.append(modules_[on].file_name).append(" -> ");
            }
        }
        return "the page's modules import one another in a circle: " + circle +
            modules_[index].file_name;
    }

    std::span<const ModuleSource> modules_;
    std::vector<std::vector<ModuleReference>> references_;
    // The keys view the file names inside the caller's modules, which must outlive the store.
    std::map<std::string_view, std::size_t> index_of_;
    std::vector<std::optional<StoredModule>> stored_;
    std::vector<bool> on_trail_;
    // The modules being stored, outermost first; on_trail_ marks the same ones for a direct lookup
    // by index.
    std::vector<std::size_t> trail_;
};

} // namespace

std::expected<std::vector<StoredModule>, std::string>
store_modules(std::span<const ModuleSource> modules)
{
    if (modules.empty()) {
        return std::unexpected("the page has no module");
    }
    std::map<std::string_view, std::size_t> index_of;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        const std::string& file_name = modules[i].file_name;
        if (!is_module_file_name(file_name)) {
            return std::unexpected("a page module's file is named NAME.js, NAME of ASCII letters, "
                                   "digits, '_' and '-': " +
                                   file_name);
        }
        if (!index_of.emplace(file_name, i).second) {
            return std::unexpected("the page module " + file_name + " is given twice");
        }
    }
    std::vector<std::vector<ModuleReference>> references;
    references.reserve(modules.size());
    for (const ModuleSource& module : modules) {
        auto found = find_module_references(module.text);
        if (!found) {
            return std::unexpected(module.file_name + ": " + found.error());
        }
        for (const ModuleReference& reference : *found) {
            if (!index_of.contains(reference.file_name)) {
                return std::unexpected(module.file_name + ": imports ./" + reference.file_name +
                                       ", which is not one of the page's modules");
            }
        }
        references.push_back(std::move(*found));
    }
    ModuleStore store(modules, std::move(references), std::move(index_of));
    // Starting from each index also stores modules the entry never reaches; those already stored
    // through an import return at once.
    for (std::size_t i = 0; i < modules.size(); ++i) {
        if (auto done = store.store(i); !done) {
            return std::unexpected(done.error());
        }
    }
    return store.take();
}

} // namespace tavrelle
