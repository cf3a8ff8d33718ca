// Splitting the rows of a sum among tasks of about equal cost.
#pragma once

#include <vector>

namespace mlfs {

// Appends tasks {part, begin, end} over rows [0, n) of a part, each of
// about `chunk` cost, where row i costs cost(i).
template <class Task, class Part, class Cost>
void split_rows(Part part, int n, double chunk, Cost cost, std::vector<Task>& tasks) {
    int begin = 0;
    while (begin < n) {
        int end = begin;
        double done = 0.0;
        while (end < n && (end == begin || done + cost(end) <= chunk)) done += cost(end++);
        tasks.push_back({part, begin, end});
        begin = end;
    }
}

}  // namespace mlfs
