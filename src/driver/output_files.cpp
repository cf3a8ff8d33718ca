/*
 * Creates and closes the run's output files, ending the run with the file's name when either step
 * fails. The streams do not know their names, so open_output_files and close_output_files must
 * pair each stream with the same ModelProfile name, or a message would blame the wrong file. A
 * file added to one of them has to be added to the other.
 */
#include "driver/output_files.h"

#include "matrix/fatal.h"
#include "profile/model_profile.h"

std::FILE* create_output_file(const char* file_name) {
    std::FILE* file = std::fopen(file_name, "w");
    if (file == nullptr) {
        std::printf("\nCannot create output file %s!\n", file_name);
        fatal_exit();
    }
    return file;
}

void close_output_file(std::FILE* file, const char* file_name) {
    // The error flag has to be read before fclose ends the stream's life. fclose still flushes
    // buffered text, so a full disk may show up only in its result.
    bool failed = std::ferror(file) != 0;
    if (std::fclose(file) != 0) failed = true;
    if (failed) {
        std::printf("\nCannot write output file %s!\n", file_name);
        fatal_exit();
    }
}

OutputFiles open_output_files() {
    OutputFiles f{};
    f.report = create_output_file(ModelProfile::file_out);
    f.alp = create_output_file(ModelProfile::file_alp);
    f.sgRR = create_output_file(ModelProfile::file_sgRR);
    f.sgCC = create_output_file(ModelProfile::file_sgCC);
    f.v2 = create_output_file(ModelProfile::file_v2);
    f.S2I = create_output_file(ModelProfile::file_S2I);
    f.itr = create_output_file(ModelProfile::file_itr);
    return f;
}

void close_output_files(OutputFiles& f) {
    close_output_file(f.report, ModelProfile::file_out);
    close_output_file(f.alp, ModelProfile::file_alp);
    close_output_file(f.sgRR, ModelProfile::file_sgRR);
    close_output_file(f.sgCC, ModelProfile::file_sgCC);
    close_output_file(f.v2, ModelProfile::file_v2);
    close_output_file(f.S2I, ModelProfile::file_S2I);
    close_output_file(f.itr, ModelProfile::file_itr);
}
