// When the live loop spends the engines' time: the sketch of a frame and the pace's decisions
// over scripted scenes (times in seconds from the start of scanning).
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "capture/frame_picture.h"
#include "fixtures/symbols.h"
#include "live/pace.h"
#include "live/scene_sketch.h"

namespace quorvel {
namespace {

using testing::Symbology;

// The light of `frame` times a gain down to `1 - depth` along a soft vertical band centred on
// column `middle` (a person passing between the lamp and the desk), or times `1 - depth`
// everywhere (a lamp dimmed) when `half_width` is 0.
cv::Mat shaded(const cv::Mat& frame, float middle, float half_width, float depth) {
    cv::Mat gain(1, frame.cols, CV_32FC3);
    for (int x = 0; x < frame.cols; ++x) {
        const float d = half_width > 0 ? (static_cast<float>(x) - middle) / half_width : 0.f;
        gain.at<cv::Vec3f>(0, x) = cv::Vec3f::all(1.f - depth * std::exp(-d * d));
    }
    cv::Mat out;
    frame.convertTo(out, CV_32FC3);
    cv::multiply(out, cv::repeat(gain, frame.rows, 1), out);
    out.convertTo(out, CV_8UC3);
    return out;
}

struct Scenes {
    cv::Mat empty = testing::make_frame();
    cv::Mat noisy_empty, moved_things, code, code_moved, two_codes, ean;
    // The code with a shadow's soft edge across it, and in the shadow's middle; the code nudged
    // by a hand (a few pixels of the sketch).
    cv::Mat code_shadow_edge, code_in_shadow, code_nudged;
    // The code in view, and something without a code passing by beside it.
    cv::Mat code_and_moved;
    Polygon code_outline;

    Scenes() {
        // A fresh sensor-noise draw and a camera's jitter of two pixels.
        cv::Mat noise(empty.size(), CV_16SC3);
        cv::randn(noise, 0, 6);
        const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, 2, 0, 1, 1);
        cv::warpAffine(empty, noisy_empty, shift, empty.size(), cv::INTER_NEAREST,
                       cv::BORDER_REFLECT);
        cv::add(noisy_empty, noise, noisy_empty, cv::noArray(), CV_8UC3);

        // Something without a code passes by.
        moved_things = empty.clone();
        cv::rectangle(moved_things, {400, 200, 500, 400}, cv::Scalar(200, 180, 160), cv::FILLED);

        const cv::Mat qr = testing::render_symbol(Symbology::QRCode, "https://quorvel.example/1", 6);
        code = empty.clone();
        code_outline = testing::place_symbol(code, qr, {900, 540});
        code_and_moved = code.clone();
        cv::rectangle(code_and_moved, {1300, 100, 400, 300}, cv::Scalar(200, 180, 160),
                      cv::FILLED);
        code_moved = empty.clone();
        testing::place_symbol(code_moved, qr, {1300, 400}, 10);
        two_codes = code.clone();
        testing::place_symbol(two_codes, qr, {300, 300});
        ean = empty.clone();
        testing::place_symbol(ean, testing::render_symbol(Symbology::EAN13, "490123456789", 4),
                              {900, 540}, 20);
        code_nudged = empty.clone();
        testing::place_symbol(code_nudged, qr, {912, 548});
        code_shadow_edge = shaded(code, 1100, 260, 0.65f);
        code_in_shadow = shaded(code, 900, 260, 0.65f);
    }
};

const Scenes& scenes() {
    static const Scenes s;
    return s;
}

TEST(SceneSketch, CodesAreCodeLikeAndNoiseOrJitterChangesNothing) {
    const Scenes& s = scenes();
    const SceneSketch empty = sketch_scene(s.empty);
    EXPECT_EQ(cv::countNonZero(changed_cells(empty, sketch_scene(s.noisy_empty))), 0);
    for (const cv::Mat* frame : {&s.code, &s.ean}) {
        const SceneSketch with_code = sketch_scene(*frame);
        const cv::Mat news = code_like_cells(with_code) & changed_cells(empty, with_code);
        EXPECT_GE(cv::countNonZero(news), Pace::NEWS_CELLS);
    }
    // Frames the sketch cannot take give an empty sketch or one of their own grid, never a throw.
    EXPECT_TRUE(sketch_scene(cv::Mat()).empty());
    EXPECT_TRUE(sketch_scene(cv::Mat(8, 8, CV_8UC1, cv::Scalar(0))).empty());
    EXPECT_FALSE(sketch_scene(cv::Mat(480, 640, CV_8UC2, cv::Scalar(0, 0))).empty());
    const SceneSketch other_grid = sketch_scene(cv::Mat(480, 640, CV_8UC1, cv::Scalar(9)));
    EXPECT_EQ(cv::countNonZero(changed_cells(sketch_scene(s.empty), other_grid)),
              static_cast<int>(other_grid.brightness.total()));
}

// News is a change of what is drawn: a code that came or moved, if only by a few pixels. A
// shadow or a dimmer lamp changes the code-like cells' light, not what is drawn there.
TEST(SceneSketch, ShadowsChangeCellsButNotWhatIsDrawnThere) {
    const Scenes& s = scenes();
    const auto code_like_changes = [](const cv::Mat& before, const cv::Mat& now,
                                      cv::Mat (*changes)(const SceneSketch&, const SceneSketch&)) {
        const SceneSketch a = sketch_scene(before), b = sketch_scene(now);
        return cv::countNonZero((code_like_cells(a) | code_like_cells(b)) & changes(a, b));
    };
    struct Light {
        const char* name;
        float middle, half_width, depth;
    };
    const Light lights[] = {{"a shadow's soft edge", 1100, 260, 0.65f},
                            {"a shadow's middle", 900, 260, 0.65f},
                            {"a lamp dimmed", 0, 0, 0.5f}};
    for (const cv::Mat* code : {&s.code, &s.ean}) {
        for (const Light& light : lights) {
            SCOPED_TRACE(light.name);
            const cv::Mat dark = shaded(*code, light.middle, light.half_width, light.depth);
            // The light changed over the code: the cells did.
            EXPECT_GE(code_like_changes(*code, dark, changed_cells), Pace::NEWS_CELLS);
            // Never news; the deepest part of a narrow shadow may leave a cell alone.
            EXPECT_LT(code_like_changes(*code, dark, content_changed_cells), Pace::NEWS_CELLS);
            EXPECT_LT(code_like_changes(dark, *code, content_changed_cells), Pace::NEWS_CELLS);
        }
        EXPECT_GE(code_like_changes(s.empty, *code, content_changed_cells), Pace::NEWS_CELLS);
    }
    EXPECT_GE(code_like_changes(s.code, s.code_moved, content_changed_cells), Pace::NEWS_CELLS);
    EXPECT_GE(code_like_changes(s.code, s.code_nudged, content_changed_cells), Pace::NEWS_CELLS);
    // Sensor noise and a camera's jitter change no cell's content, code-like or not.
    EXPECT_EQ(cv::countNonZero(content_changed_cells(sketch_scene(s.empty),
                                                     sketch_scene(s.noisy_empty))),
              0);
    const SceneSketch other_grid = sketch_scene(cv::Mat(480, 640, CV_8UC1, cv::Scalar(9)));
    EXPECT_EQ(cv::countNonZero(content_changed_cells(sketch_scene(s.empty), other_grid)),
              static_cast<int>(other_grid.texture.total()));
}

TEST(SceneSketch, ACodeIsExplainedByAnOutlineOverItAndWordsNeverNeedOne) {
    const Scenes& s = scenes();
    const auto unexplained = [](const cv::Mat& frame, const std::vector<Polygon>& outlines) {
        return cv::countNonZero(unexplained_cells(sketch_scene(frame), outlines));
    };
    const Polygon& qr_outline = s.code_outline;
    // A line of small print: dense edges, but a row of cells, never a block.
    cv::Mat words = s.code.clone();
    for (int x = 200; x < 1700; x += 90)
        cv::putText(words, "Lorem", {x, 900}, cv::FONT_HERSHEY_SIMPLEX, 0.9, cv::Scalar(20, 20, 20), 2);

    EXPECT_GT(unexplained(s.code, {}), 0);
    EXPECT_EQ(unexplained(s.code, {qr_outline}), 0);
    EXPECT_EQ(unexplained(words, {qr_outline}), 0);
    // The second code of two stays unexplained by the first one's outline.
    EXPECT_GT(unexplained(s.two_codes, {qr_outline}), 0);
    EXPECT_EQ(unexplained(s.empty, {}), 0);
}

// Outlines found in the full frame cover the code-like cells of its code, from the sketch of the
// reduced copy the live loop sketches as from the frame itself.
TEST(SceneSketch, AReadsOutlineCoversItsCodesCodeLikeCells) {
    const Scenes& s = scenes();
    const Polygon elsewhere{{100, 100}, {220, 100}, {220, 220}, {100, 220}};
    for (const SceneSketch& sketch :
         {sketch_scene(s.code), sketch_scene(reduced_to_small(s.code), s.code.size())}) {
        EXPECT_DOUBLE_EQ(sketch.cell_px, 64.0);
        const cv::Mat code_like = code_like_cells(sketch);
        ASSERT_GE(cv::countNonZero(code_like), Pace::NEWS_CELLS);
        EXPECT_EQ(cv::countNonZero(code_like & ~cells_under(sketch, {s.code_outline})), 0);
        EXPECT_EQ(cv::countNonZero(code_like & cells_under(sketch, {elsewhere})), 0);
        // Outlines reaching past the frame's edge stay on the grid.
        const Polygon past_edge{{-500, -500}, {5000, -500}, {5000, 5000}, {-500, 5000}};
        EXPECT_EQ(cv::countNonZero(cells_under(sketch, {past_edge})),
                  static_cast<int>(sketch.brightness.total()));
    }
}

// One beat of a script: something happens at `t`, then the pace is asked.
struct Beat {
    double t;
    enum { See, StepStart, StepEnd, LookStart, LookEnd } what;
    const cv::Mat* frame = nullptr;  // See
    AcceptTally tally{};             // StepEnd, LookEnd
    bool step_due;
    bool look_due;
};

// The window's pace (its quick looks read first in the background) unless `quick_reads` is off,
// as in the scan tool's camera mode.
void play(const char* name, const std::vector<Beat>& script, bool quick_reads = true) {
    SCOPED_TRACE(name);
    Pace pace;
    pace.set_quick_reads(quick_reads);
    const TimePoint start{};
    for (std::size_t i = 0; i < script.size(); ++i) {
        const Beat& b = script[i];
        const TimePoint now = start + std::chrono::milliseconds(static_cast<int>(b.t * 1000));
        switch (b.what) {
            case Beat::See: pace.saw(sketch_scene(*b.frame), now); break;
            case Beat::StepStart: pace.step_started(now); break;
            case Beat::StepEnd: pace.step_ended(b.tally, now); break;
            case Beat::LookStart: pace.look_started(now); break;
            case Beat::LookEnd: pace.look_ended(b.tally, now); break;
        }
        EXPECT_EQ(pace.step_due(now), b.step_due) << "beat " << i << " at " << b.t << " s";
        EXPECT_EQ(pace.look_due(now), b.look_due) << "beat " << i << " at " << b.t << " s";
    }
}

TEST(Pace, DecisionsOverScriptedScenes) {
    const Scenes& s = scenes();
    const AcceptTally nothing{}, published{1, 0, 0}, held{0, 1, 0}, repeats{0, 0, 2};
    using B = Beat;

    play("nothing in view: one step at once, then the background's cheap look while the "
         "picture changes",
         {{0.0, B::See, &s.empty, {}, true, false},
          {0.0, B::StepStart, nullptr, {}, false, false},
          {0.4, B::StepEnd, nullptr, nothing, false, false},
          {1.0, B::See, &s.noisy_empty, {}, false, false},
          {1.9, B::See, &s.moved_things, {}, false, false},
          {2.1, B::See, &s.moved_things, {}, false, true},
          {2.1, B::LookStart, nullptr, {}, false, false},
          // It read nothing, and nothing code-like is in view: no step follows.
          {2.2, B::LookEnd, nullptr, nothing, false, false},
          {3.0, B::See, &s.empty, {}, false, false},
          {4.2, B::See, &s.empty, {}, false, true},
          {4.2, B::LookStart, nullptr, {}, false, false},
          {4.3, B::LookEnd, nullptr, nothing, false, false},
          // The same picture again: only the keep-alive look.
          {6.5, B::See, &s.empty, {}, false, false},
          {14.3, B::See, &s.empty, {}, false, true}});

    play("without quick reads the background steps in full",
         {{0.0, B::See, &s.empty, {}, true, false},
          {0.0, B::StepStart, nullptr, {}, false, false},
          {0.4, B::StepEnd, nullptr, nothing, false, false},
          {1.0, B::See, &s.noisy_empty, {}, false, false},
          {1.9, B::See, &s.moved_things, {}, false, false},
          {2.1, B::See, &s.moved_things, {}, true, false},
          {2.1, B::StepStart, nullptr, {}, false, false},
          {2.5, B::StepEnd, nullptr, nothing, false, false},
          // The same picture again: only the keep-alive step.
          {4.5, B::See, &s.moved_things, {}, false, false},
          {12.2, B::See, &s.moved_things, {}, true, false}},
         false);

    play("a code comes into view: steps and a look at once",
         {{0.0, B::See, &s.empty, {}, true, false},
          {0.0, B::StepStart, nullptr, {}, false, false},
          {0.4, B::StepEnd, nullptr, nothing, false, false},
          {0.5, B::See, &s.code, {}, true, true},
          {0.5, B::LookStart, nullptr, {}, true, false},
          // The same picture again is not worth another look.
          {0.6, B::See, &s.code, {}, true, false},
          {0.6, B::LookEnd, nullptr, published, true, false},
          // Moved: worth a look again.
          {0.7, B::See, &s.code_moved, {}, true, true}});

    play("a shadow passing over a code no step read is not news",
         {{0.0, B::See, &s.code, {}, true, true},
          {0.0, B::StepStart, nullptr, {}, true, true},
          {0.4, B::StepEnd, nullptr, nothing, true, true},
          {0.4, B::LookStart, nullptr, {}, true, false},
          {0.5, B::LookEnd, nullptr, nothing, true, false},
          {1.5, B::See, &s.code_shadow_edge, {}, false, false},
          {1.6, B::See, &s.code_in_shadow, {}, false, false},
          {1.8, B::See, &s.code_shadow_edge, {}, false, false},
          {1.9, B::See, &s.code, {}, false, false},
          // The picture changed: the background looks again in its own time.
          {2.1, B::See, &s.code_in_shadow, {}, false, true}});

    play("only known codes in view: the loop relaxes until a new one comes",
         {{0.0, B::See, &s.code, {}, true, true},
          {0.0, B::StepStart, nullptr, {}, true, true},
          {0.4, B::StepEnd, nullptr, published, true, true},
          {0.5, B::StepStart, nullptr, {}, true, true},
          {0.9, B::StepEnd, nullptr, repeats, true, true},
          {1.5, B::See, &s.code, {}, false, true},
          {1.6, B::LookStart, nullptr, {}, false, false},
          {1.7, B::LookEnd, nullptr, repeats, false, false},
          {1.8, B::See, &s.code, {}, false, false},
          // A second code beside the known one is news.
          {2.0, B::See, &s.two_codes, {}, true, true}});

    play("reads waiting for more sightings keep the full pace",
         {{0.0, B::See, &s.ean, {}, true, true},
          {0.0, B::StepStart, nullptr, {}, true, true},
          {0.6, B::StepEnd, nullptr, held, true, true},
          {0.6, B::StepStart, nullptr, {}, true, true},
          {1.2, B::StepEnd, nullptr, held, true, true},
          {1.2, B::StepStart, nullptr, {}, true, true},
          {1.8, B::StepStart, nullptr, {}, true, true},
          // A step that missed the held read: the pace waits for it a while longer.
          {2.4, B::StepEnd, nullptr, nothing, true, true},
          {2.4, B::StepStart, nullptr, {}, true, true},
          {3.0, B::StepEnd, nullptr, published, true, true},
          {4.3, B::See, &s.ean, {}, false, true}});

    play("a held read's place is looked at every look gap, even on a still picture",
         {{0.0, B::See, &s.ean, {}, true, true},
          {0.0, B::StepStart, nullptr, {}, true, true},
          {0.6, B::StepEnd, nullptr, held, true, true},
          {0.6, B::LookStart, nullptr, {}, true, false},
          {0.65, B::See, &s.ean, {}, true, false},
          {0.75, B::See, &s.ean, {}, true, true},
          {0.75, B::LookStart, nullptr, {}, true, false},
          {0.8, B::LookEnd, nullptr, nothing, true, false},
          {0.9, B::See, &s.ean, {}, true, true},
          // Three seconds after the last held read, looks wait for news again.
          {3.7, B::See, &s.ean, {}, false, false}});

    play("the code leaves: back to the background pace",
         {{0.0, B::See, &s.code, {}, true, true},
          {0.0, B::StepStart, nullptr, {}, true, true},
          {0.4, B::StepEnd, nullptr, repeats, true, true},
          {0.5, B::See, &s.empty, {}, true, false},
          {0.5, B::StepStart, nullptr, {}, true, false},
          {0.9, B::StepEnd, nullptr, nothing, true, false},
          {1.6, B::See, &s.empty, {}, false, false},
          {2.6, B::See, &s.empty, {}, false, false},
          {10.6, B::See, &s.empty, {}, false, true}});
}

// After a quick look in place of a background step, a full step follows only where the look
// left something: a read it published or held, or code-like cells outside the codes in view that
// no full step has read for a while.
TEST(Pace, TheBackgroundsCheapLookIsFollowedByAFullStepOnlyWhereSomethingIsLeft) {
    const Scenes& s = scenes();
    const AcceptTally nothing{}, published{1, 0, 0}, held{0, 1, 0}, repeats{0, 0, 1};
    // An outline far from the code: a known code elsewhere explains nothing here.
    const Polygon elsewhere{{100, 100}, {220, 100}, {220, 220}, {100, 220}};
    constexpr double SOON = 2.1, RETRY = Pace::UNREAD_RETRY_PERIOD + 0.1;
    struct Case {
        const char* name;
        const cv::Mat* before;  // in view since the first step, which read nothing
        const cv::Mat* now;     // the changed picture the background looks at
        double look_at;         // seconds after that step
        AcceptTally tally;
        std::vector<Polygon> shown;  // codes the window shows in view after the look
        bool full_step;
    };
    const Case cases[] = {
        {"nothing code-like, nothing read", &s.empty, &s.moved_things, RETRY, nothing, {}, false},
        {"a read held", &s.empty, &s.moved_things, SOON, held, {}, true},
        {"a read published", &s.empty, &s.moved_things, SOON, published, {}, true},
        {"a code no read explains", &s.code, &s.code_and_moved, RETRY, nothing, {}, true},
        {"a code no read explains, a full step read it just now", &s.code, &s.code_and_moved,
         SOON, nothing, {}, false},
        {"a known code read again where it is shown", &s.code, &s.code_and_moved, RETRY, repeats,
         {s.code_outline}, false},
        {"a known code shown elsewhere", &s.code, &s.code_and_moved, RETRY, repeats, {elsewhere},
         true},
    };
    const auto at = [](double t) {
        return TimePoint{} + std::chrono::milliseconds(static_cast<int>(t * 1000));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pace pace;
        pace.set_quick_reads(true);
        pace.saw(sketch_scene(*c.before), at(0));
        pace.step_started(at(0));
        pace.step_ended(nothing, at(0.4));
        const double t = c.look_at;
        pace.saw(sketch_scene(*c.now), at(t));
        ASSERT_FALSE(pace.step_due(at(t)));
        ASSERT_TRUE(pace.look_due(at(t)));
        pace.look_started(at(t));
        EXPECT_TRUE(pace.background_look_running());
        pace.look_ended(c.tally, at(t + 0.1), c.shown);
        EXPECT_EQ(pace.step_due(at(t + 0.1)), c.full_step);
        EXPECT_FALSE(pace.background_look_running());
        if (!c.full_step) continue;
        // One full step serves it; only a read published or held keeps the full pace.
        pace.step_started(at(t + 0.2));
        EXPECT_FALSE(pace.full_step_wanted());
        pace.step_ended(nothing, at(t + 0.6));
        EXPECT_EQ(pace.step_due(at(t + 0.6)), c.tally.published + c.tally.held > 0);
    }
}

}  // namespace
}  // namespace quorvel
