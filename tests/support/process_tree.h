#pragma once
// A process and its descendants as /proc shows them (Linux): for measuring a program
// with the helper processes it starts.

#include <set>
#include <string>

namespace qa::test {

// The pid and every descendant of it.
std::set<int> process_tree(int root);
// The process's short name (at most 15 bytes), "" when it is gone.
std::string process_name(int pid);

}  // namespace qa::test
