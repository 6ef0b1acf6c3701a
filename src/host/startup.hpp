#pragma once
#include <string>
#include <vector>

namespace kelo::host {

// The whole life of the process: start-up, the run loop, exit. Answers the exit code.
int run(std::vector<std::string> args);

// Removes the documents' temporaries (*.json.tmp in the data folder and its boards folder) that a run killed
// in the middle of a write left; the new-tile request's stays, as a start with "--new-tile-at" writes it
// without holding the instance. Called once the instance is this process's, before anything writes.
void remove_left_document_temporaries();

}  // namespace kelo::host
