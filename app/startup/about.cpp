#include "app/startup/about.hpp"

#include "app/names/identity.hpp"

namespace tavrelle {

const std::string_view about_comment =
    translatable("Keeps signed automation recipes in step with the Tavrelle cloud");

const std::string_view licence_text =
    translatable("All rights reserved. No licence is granted to copy, modify or redistribute this "
                 "software except by written agreement with its authors.");

std::string copyright_line(const Identity& identity)
{
    // The year comes from the compiled-in constant and the authors from the argument; with no
    // authors the line ends after the year.
    std::string line = "© ";
    line.append(identity::copyright_year);
    for (const auto author : identity.authors) {
        line.append(" ").append(author);
    }
    return line;
}

} // namespace tavrelle
