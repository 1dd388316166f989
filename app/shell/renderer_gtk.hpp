#pragma once

namespace tavrelle {

// Has GTK draw the window with its cairo (CPU) renderer, unless the user chose a renderer with
// GSK_RENDERER. The page is a form and a log: it needs no GPU, and on the machines it runs on
// all day (office PCs, virtual machines, remote desktops) GL is often Mesa's software one,
// whose set-up costs more start time and memory than the window ever saves by it. Call it
// before GTK initialises, while the process has no other thread that reads the environment.
void choose_gtk_renderer();

} // namespace tavrelle
