#include <exception>

#include "app/program_exit.h"
#include "app/start_failure.h"
#include "app/video_processor.h"
#include "app/window_icon.h"
#include "toolkit/tk_root.h"

int main(int, char** argv) {
    try {
        TkRoot root("quenfold", "Quenfold", argv[0], leave_program);
        root.set_icon(window_icon_png());
        VideoProcessorApp app(root);
        root.run();
        // Never unwind: workers may still use root and app (see leave_program).
        leave_program(0);
    } catch (const std::exception& failure) {
        report_start_failure(failure.what());
        return 1;
    }
}
