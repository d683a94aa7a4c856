// Frame drawing on the recording back end (every block accepted): 2,000 frames, each
// with a nine-grid and a line of text; the first frame (every layer built, the order
// list sorted, the command list built) and a steady frame (the command list replayed),
// each with the present that ends it, beside one 60 Hz frame's time (goals: at most
// 50 % and 3 %). Text layout in characters per second beside the font's fit operation
// alone. Routing one pointer move over 2,000 frames beside a plain scan of 2,000
// rectangles (goal: at most 3x).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "frame/api/frapi.h"
#include "frame/cache/frcache.h"
#include "frame/content/frcontent.h"
#include "frame/font/frfont.h"
#include "frame/loop/frloop.h"
#include "frame/model/frmodel.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/text/frtext.h"
#include "graphics/cmd/ddibackend.h"
#include "graphics/device/grdev.h"
#include "graphics/font/grfont.h"
#include "graphics/image/grimage.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/xform/grtrans.h"
#include "image/format/imgfmt.h"

namespace {

constexpr uint32_t kFrames = 2000;
constexpr char16_t kGrid[] = u"Bench/Grid.bmp";

uint32_t AcceptAll(uint32_t, uint32_t, const void*) { return 0; }
const DdiBackEndOps kAcceptAll = {&AcceptAll};

// The nine-grid's texture, served to the texture loader from memory.
std::vector<uint8_t> g_gridFile;
const GrTexFileOps kServed = {
    [](const char16_t*) -> void* { return &g_gridFile; },
    [](void*) { return true; },
    [](void* file, uint32_t* size) -> const void* {
        auto* bytes = static_cast<std::vector<uint8_t>*>(file);
        *size = uint32_t(bytes->size());
        return bytes->data();
    },
    [](void*, const void*) {},
    [](void*) {},
    [](uint32_t, uint32_t) { return false; },
};

std::map<FrameId, std::u16string> g_texts;
// Odd: every frame's border and text differ from the even form, so nothing built for
// the last frame can serve the next one.
uint32_t g_contentTurn = 0;

uint32_t PanelProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg != FrameMsgBuildLayers) return 0;
    const auto* b = static_cast<const FrameBuildMsg*>(arg);
    const float border = (g_contentTurn & 1) ? 3.0f : 4.0f;
    const float borders[4] = {border, border, border, border};
    const uint32_t size[2] = {16, 16};
    FrameSetLayerNineGrid(msg->frame, b->frameRect, borders, kGrid, size, 7, 0, 4, nullptr);
    const std::u16string& text = g_texts[msg->frame];
    FrameSetLayerText(msg->frame, text.c_str(), (g_contentTurn & 1) ? int32_t(text.size()) - 1 : -1, b->clientRect,
                      FrTextSingleLine, -1, 0, 0, nullptr, nullptr, 6);
    return 0;
}

// A device on the accepting back end, 2,000 frames in a 50 x 40 grid over 1024 x 768.
struct Scene {
    HGrDevice device = nullptr;
    std::vector<FrameId> frames;
    Scene() {
        DdiInstallBackEnd(DdiApi9, &kAcceptAll);
        DdiInstallBackEnd(DdiApi8, &kAcceptAll);
        device = GrDeviceCreate(DdiApi9, 0, nullptr);
        for (uint32_t stack : {GrTransProjection, GrTransView, GrTransWorld}) GrTransLoadIdentity(stack);
        std::vector<uint32_t> texels(16 * 16, 0xFF808080);
        ImgImage image[1] = {texels.data()};
        const ImgSize size{16, 16};
        TArray<uint8_t> bytes;
        GrImageSaveMemory(&bytes, u"grid.bmp", image, nullptr, ImgFormatXrgb8888, &size, 1);
        g_gridFile.assign(bytes.Data(), bytes.Data() + bytes.Count());
        GrTextureSetFileOps(&kServed);
        FrRootCreate();
        FrLoopSetDevice(device);
        FrSetScreenSize(1024, 768);
        for (uint32_t i = 0; i < kFrames; ++i) {
            const FrameId f = FrameCreate(0, 0, i + 1, &PanelProc, nullptr, nullptr);
            char text[32];
            std::snprintf(text, sizeof text, "Item %u", i);
            g_texts[f] = std::u16string(text, text + std::char_traits<char>::length(text));
            FrameSetRect(f, float(i % 50) * 20, float(i / 50) * 19, 19, 18);
            frames.push_back(f);
        }
        FrProcessPositionQueue();
        Frame(0.016f);
        GrDevPresent(device);
    }
    ~Scene() {
        FrRootDestroy();
        FrCacheReset();
        FrFlushTextureCache();
        FrLoopSetDevice(nullptr);
        FrRecycleIds();
        g_texts.clear();
        GrTextureSetFileOps(nullptr);
        HandleClose(device);
        DdiInstallBackEnd(DdiApi9, nullptr);
        DdiInstallBackEnd(DdiApi8, nullptr);
    }
    static void Frame(float seconds) {
        FrContentUpdate(seconds);
        FrCacheDraw(seconds);
    }
};

constexpr double kFrameSeconds = 0.0167;

// Timed: the frame engine's part (layers, order list, command list, replay) and the
// present that ends the frame: work moved from the one into the other still counts.
double TimedFrame(HGrDevice device) {
    const auto start = std::chrono::steady_clock::now();
    Scene::Frame(0.016f);
    GrDevPresent(device);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_FrameDrawFirst2000(benchmark::State& state) {
    Scene scene;
    double total = 0;
    for (auto _ : state) {
        for (FrameId f : scene.frames) FrameInvalidate(f);
        FrCacheMarkStale();
        const double seconds = TimedFrame(scene.device);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["share_of_60Hz_frame"] = total / double(state.iterations()) / kFrameSeconds;
}
BENCHMARK(BM_FrameDrawFirst2000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same with every frame's content new each time (another border, a shorter text):
// every layer's models are made anew rather than taken back from the last build.
void BM_FrameDrawFirstNewContent2000(benchmark::State& state) {
    Scene scene;
    double total = 0;
    for (auto _ : state) {
        ++g_contentTurn;
        for (FrameId f : scene.frames) FrameInvalidate(f);
        FrCacheMarkStale();
        const double seconds = TimedFrame(scene.device);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    g_contentTurn = 0;
    state.counters["share_of_60Hz_frame"] = total / double(state.iterations()) / kFrameSeconds;
}
BENCHMARK(BM_FrameDrawFirstNewContent2000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FrameDrawSteady2000(benchmark::State& state) {
    Scene scene;
    const uint32_t builds = FrCacheBuilds();
    double total = 0;
    for (auto _ : state) {
        const double seconds = TimedFrame(scene.device);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    if (FrCacheBuilds() != builds) state.SkipWithError("the command list was built again");
    state.counters["share_of_60Hz_frame"] = total / double(state.iterations()) / kFrameSeconds;
}
BENCHMARK(BM_FrameDrawSteady2000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The budget both are measured against: one frame at 60 Hz.
void BM_FrameDrawBudget60Hz(benchmark::State& state) {
    for (auto _ : state) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(16700);
        while (std::chrono::steady_clock::now() < end) {
        }
    }
}
BENCHMARK(BM_FrameDrawBudget60Hz)->Unit(benchmark::kMillisecond);

// A paragraph of words of 2 to 9 letters.
std::u16string Paragraph() {
    std::u16string text;
    uint32_t seed = 7;
    while (text.size() < 4000) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t letters = 2 + (seed >> 16) % 8;
        for (uint32_t i = 0; i < letters; ++i) text.push_back(char16_t(u'a' + (seed >> (i + 8)) % 26));
        text.push_back(u' ');
    }
    return text;
}

void BM_FrameLayoutText(benchmark::State& state) {
    FrRootCreate();
    FrSetScreenSize(1024, 768);
    const FrameId f = FrameCreate(0, 0, 1, &PanelProc, nullptr, nullptr);
    const std::u16string text = Paragraph();
    const float area[4] = {0, 0, 300, 4000000};
    uint32_t consumed = 0;
    FrTextOutput out;
    out.flags = FrTextOutConsumed;
    out.consumed = &consumed;
    for (auto _ : state) {
        float size[2];
        FrameMeasureText(size, f, text.c_str(), -1, area, 0, -1, 0, &out);
        benchmark::DoNotOptimize(size);
    }
    FrRootDestroy();
    FrFontFlush();
    FrRecycleIds();
    state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_FrameLayoutText);

// The fit operation alone over the same text and width, line after line.
void BM_FontFitText(benchmark::State& state) {
    HGrFont font = GrFontCreateDefault();
    const std::u16string text = Paragraph();
    for (auto _ : state) {
        for (size_t at = 0; at < text.size();) {
            uint32_t count = 0;
            float width = 0;
            GrFontMeasure(font, text.c_str() + at, uint32_t(text.size() - at), 14, 300, 0, &count, &width);
            at += count ? count : 1;
        }
    }
    HandleClose(font);
    state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_FontFitText);

// One pointer move routed over 2,000 frames (hover hit test from the front).
void BM_FrameRoutePointerMove2000(benchmark::State& state) {
    FrRootCreate();
    FrSetScreenSize(1024, 768);
    FrMouseReset();
    // The frames' procedure answers no hit test, and says so.
    const FrameProc proc = [](const FrameMsg*, void*, void*) { return 0u; };
    FrProcIgnoresHitTests(proc);
    for (uint32_t i = 0; i < kFrames; ++i) {
        const FrameId f = FrameCreate(0, 0, i + 1, proc, nullptr, nullptr);
        FrameSetRect(f, float(i % 50) * 20, float(i / 50) * 19, 19, 18);
    }
    FrProcessPositionQueue();
    uint32_t i = 0;
    for (auto _ : state) {
        ++i;
        const float x = float(i * 37 % 1000) / 1024.0f, y = float(i * 53 % 760) / 768.0f;
        FrMouseOnMove({0, 0, x, y, 0, 0});
    }
    FrRootDestroy();
    FrMouseReset();
    FrRecycleIds();
}
BENCHMARK(BM_FrameRoutePointerMove2000);

// The reference: the same rectangles scanned from the last for the one under a point.
void BM_PlainScan2000Rects(benchmark::State& state) {
    struct R { float x0, y0, x1, y1; };
    std::vector<R> rects;
    for (uint32_t i = 0; i < kFrames; ++i) {
        const float x = float(i % 50) * 20, y = float(i / 50) * 19;
        rects.push_back({x, y, x + 19, y + 18});
    }
    uint32_t i = 0;
    for (auto _ : state) {
        ++i;
        const float x = float(i * 37 % 1000), y = float(i * 53 % 760);
        size_t hit = rects.size();
        for (size_t k = rects.size(); k-- > 0;)
            if (x >= rects[k].x0 && x < rects[k].x1 && y >= rects[k].y0 && y < rects[k].y1) {
                hit = k;
                break;
            }
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_PlainScan2000Rects);

}  // namespace

BENCHMARK_MAIN();
