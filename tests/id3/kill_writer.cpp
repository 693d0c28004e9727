// The writer of the kill-loop test: sets the titles of killtest::Title on the file in turn and
// writes one byte to standard output after each write that succeeded ("x"), or "F" and exits 1
// on a failure. Usage: id3_kill_writer FILE
#include <unistd.h>

#include "kill_titles.h"
#include "platform/id3/id3.h"

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    for (int i = 0; i < killtest::kSteps; ++i) {
        const bool ok =
            id3::Write(argv[1], {{id3::Field::Title, killtest::Title(i)}}) == id3::Result::Ok;
        if (::write(1, ok ? "x" : "F", 1) != 1 || !ok)
            return 1;
    }
    return 0;
}
