#pragma once

namespace tavrelle {

// Gives the calling thread a name that debuggers and the process list show. Names longer than
// 15 bytes are refused by some systems; the thread then keeps its old name, since a name is
// only a help for whoever looks. Each system supplies it in thread_name_<system>.cpp.
void name_this_thread(const char* name);

} // namespace tavrelle
