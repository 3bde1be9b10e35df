// A clip played through the live loop's pace alone: the real sketch of every frame (from the
// quarter-size picture the capture thread keeps) and the real Pace, with steps and quick looks
// taken as lasting a fixed time and reading nothing. It prints every step and look that would
// run, why, and what the code-like cells that made news changed in: their brightness only, their
// edge share, or turning code-like. So the engines' time a clip costs can be taken apart without
// the engines, and without the noise of a shared machine.
//
//   quorvel-pace-replay CLIP [STEP_SECONDS [LOOK_SECONDS]]    (default 1.0 and 0.2)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>
#include <optional>
#include <string>

#include "capture/frame_picture.h"
#include "live/frame_stepper.h"
#include "live/pace.h"
#include "live/scene_sketch.h"

namespace {

using namespace quorvel;

// Code-like cells now that differ from a reference sketch, by what differs.
struct NewsParts {
    int changed = 0;          // in brightness or edge share
    int texture = 0;          // in content, whatever the light did
    int newly_code_like = 0;  // not code-like in the reference
};

NewsParts news_parts(const SceneSketch& reference, const SceneSketch& now) {
    NewsParts parts;
    if (reference.empty() || now.empty() || reference.brightness.size() != now.brightness.size())
        return parts;
    const cv::Mat code_like = code_like_cells(now);
    parts.changed = cv::countNonZero(code_like & changed_cells(reference, now));
    parts.texture = cv::countNonZero(code_like & content_changed_cells(reference, now));
    parts.newly_code_like = cv::countNonZero(code_like & ~code_like_cells(reference));
    return parts;
}

struct Job {
    double ends_at = 0;
    bool background = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CLIP [STEP_SECONDS [LOOK_SECONDS]]\n", argv[0]);
        return 2;
    }
    const double step_s = argc > 2 ? std::atof(argv[2]) : 1.0;
    const double look_s = argc > 3 ? std::atof(argv[3]) : 0.2;
    cv::VideoCapture clip(argv[1]);
    if (!clip.isOpened()) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    // As the capture thread takes an MJPG file: its JPEG pictures undecoded.
    clip.set(cv::CAP_PROP_FORMAT, -1);
    const double fps = clip.get(cv::CAP_PROP_FPS) > 0 ? clip.get(cv::CAP_PROP_FPS) : 30.0;

    Pace pace;
    pace.set_quick_reads(true);
    const TimePoint start{};
    const auto at = [&](double t) {
        return start + std::chrono::microseconds(static_cast<long long>(t * 1e6));
    };
    std::optional<Job> step, look;
    std::optional<double> step_pause_until;
    SceneSketch step_reference;
    int steps = 0, looks = 0, background_looks = 0, full_steps_after_look = 0;
    bool was_full = false;
    NewsParts second_most;  // the most of each kind in the current second of the clip

    cv::Mat read;
    for (int i = 0; clip.read(read); ++i) {
        const double t = i / fps;
        const FramePicture picture = picture_of(read.clone());
        const SceneSketch sketch = sketch_scene(picture.small, picture.size);
        pace.saw(sketch, at(t));
        const NewsParts now_parts = news_parts(step_reference, sketch);
        second_most.changed = std::max(second_most.changed, now_parts.changed);
        second_most.texture = std::max(second_most.texture, now_parts.texture);
        second_most.newly_code_like =
            std::max(second_most.newly_code_like, now_parts.newly_code_like);
        if ((i + 1) % static_cast<int>(fps) == 0) {
            std::printf("%6.2f s  in this second, code-like cells unlike the last step's frame: "
                        "at most %d changed, %d in content, %d newly code-like\n",
                        t, second_most.changed, second_most.texture, second_most.newly_code_like);
            second_most = {};
        }
        const bool full = pace.full_pace(at(t));
        if (full && !was_full) {
            const NewsParts& p = now_parts;
            std::printf("%6.2f s  full pace: of %d code-like cells, since the last step %d "
                        "changed, %d in content, %d newly code-like\n",
                        t, cv::countNonZero(code_like_cells(sketch)), p.changed, p.texture,
                        p.newly_code_like);
        }
        was_full = full;

        if (step && t >= step->ends_at) {
            pace.step_ended({}, at(step->ends_at));
            step_pause_until = step->ends_at + FrameStepper::STEP_INTERVAL_MS / 1000.0;
            step.reset();
        }
        if (look && t >= look->ends_at) {
            pace.look_ended({}, at(look->ends_at));
            if (look->background && pace.full_step_wanted()) {
                ++full_steps_after_look;
                std::printf("%6.2f s  the background's look leaves code-like cells unread\n",
                            look->ends_at);
            }
            look.reset();
        }
        if (!step && (!step_pause_until || t >= *step_pause_until) && pace.step_due(at(t))) {
            const char* why = !steps ? "first" : pace.full_step_wanted() ? "after the look"
                                                  : full                  ? "full pace"
                                                                          : "background";
            pace.step_started(at(t));
            step_reference = sketch;
            step = Job{t + step_s};
            ++steps;
            std::printf("%6.2f s  step (%s)\n", t, why);
        }
        if (!look && pace.look_due(at(t))) {
            pace.look_started(at(t));
            look = Job{t + look_s, pace.background_look_running()};
            ++looks;
            if (look->background) ++background_looks;
            std::printf("%6.2f s  look%s\n", t, look->background ? " (background)" : "");
        }
    }
    std::printf("steps %d, looks %d (background %d, followed by a full step %d)\n", steps, looks,
                background_looks, full_steps_after_look);
    return 0;
}
