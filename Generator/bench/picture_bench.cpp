// Benchmark: the sample report with large pictures (a 3,000 x 2,000 and a 10,000 x 10,000 page-
// header logo, the same 10,000 x 10,000 logo as an interlaced PNG and an interlaced GIF, and the
// large one in every picture slot) against the report without a header logo. Each case runs in a
// fresh process; prints its pages, time (the report's own, and the process's CPU time), peak
// resident memory and the memory still resident once the PDF is written, with the report alive.
#include "Generator/Output.h"
#include "Generator/PageModel.h"
#include "SampleReport.h"
#include "TestFiles.h"
#include "Tessel/Tessel.h"
#include "platform/bench_args.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Case {
    const char* name;
    const char* description;
};

constexpr Case kCases[] = {
    {"none", "no page-header logo"},
    {"logo3000", "3,000 x 2,000 PNG page-header logo"},
    {"logo10000", "10,000 x 10,000 PNG page-header logo"},
    {"all10000", "10,000 x 10,000 PNG in every picture slot"},
    {"png10000i", "10,000 x 10,000 interlaced PNG logo"},
    {"gif10000i", "10,000 x 10,000 interlaced GIF logo"},
};

// What a logo-like picture shows at (x, y): 0 the white ground, 1 the frame, 2 a band across.
int LogoPart(int x, int y, int width, int height)
{
    const bool band = y > height / 3 && y < 2 * height / 3;
    const bool frame = x < width / 50 || x >= width - width / 50 || y < height / 50 || y >= height - height / 50;
    return frame ? 1 : band ? 2 : 0;
}

// A logo-like PNG: white with a coloured band and a frame; such a picture compresses about as
// well as real logos do.
bool WriteLogo(const std::string& path, int width, int height, bool interlaced = false)
{
    using GeneratorTest::Rgb8;
    return GeneratorTest::WriteRgbPng(
        path, width, height,
        [width, height](int x, int y) {
            constexpr Rgb8 kColours[] = {{255, 255, 255}, {20, 40, 120}, {200, 30, 40}};
            return kColours[LogoPart(x, y, width, height)];
        },
        interlaced);
}

// The same logo as an interlaced GIF (three entries of the test palette).
bool WriteGifLogo(const std::string& path, int width, int height)
{
    return GeneratorTest::WriteIndexedGif(path, width, height, true, false, [width, height](int x, int y) {
        constexpr int kIndices[] = {255, 20, 200};
        return kIndices[LogoPart(x, y, width, height)];
    });
}

// The resident memory of this process now, in MB; 0 when it cannot be read.
double ResidentMb()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmRSS: %lf kB", &kb) == 1) break;
    }
    std::fclose(status);
    return kb / 1024.0;
}

// One case in this process: the sample report with its pictures in `folder`, built and written;
// prints its pages, seconds, PDF bytes and the memory still resident with the report alive.
int RunCase(const std::string& name, const std::string& folder)
{
    using namespace ReportTessel;
    auto report = GeneratorTest::MakeSampleReport(folder + "/sample");
    const std::string small = folder + "/logo3000.png";
    const std::string large = folder + "/logo10000.png";
    auto* header = report->GetElementAs<PageHeader>();
    if (header == nullptr) return 1;
    header->LogoEnabled = name == "none" ? 0 : 1;
    if (name == "logo3000") header->LogoPath = small;
    if (name == "logo10000" || name == "all10000") header->LogoPath = large;
    if (name == "png10000i") header->LogoPath = folder + "/logo10000i.png";
    if (name == "gif10000i") header->LogoPath = folder + "/logo10000i.gif";
    if (name == "all10000") {
        if (auto* e = report->GetElementAs<FrontPageLogo>()) e->Path = large;
        if (auto* e = report->GetElementAs<AppliancePicture>()) e->PicturePath = large;
        if (auto* e = report->GetElementAs<Declaration>()) e->SignaturePath = large;
        if (auto* e = report->GetElementAs<ThermalImageList>()) {
            for (ThermalImage& image : e->Images) {
                if (!image.Path.empty()) image.Path = large;
            }
        }
    }
    const std::string pdf = folder + "/" + name + ".pdf";
    OutputDef out = GeneratorTest::SampleOutputDef();
    out.ReportTargets = 1;
    out.PdfPath = pdf;
    report->SetOutputDef(&out);

    const auto t0 = std::chrono::steady_clock::now();
    Generator::clGenerator generator(report.get());
    generator.Build();
    if (generator.WritePdf(pdf) != Generator::PDF_WRITTEN) {
        std::fprintf(stderr, "writing %s failed\n", pdf.c_str());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%d %.3f %ju %.1f\n", Generator::CRepDocument::GetInstance()->GetPageCount(), seconds,
                static_cast<std::uintmax_t>(fs::file_size(pdf)), ResidentMb());
    return 0;
}

// Runs one case in a child process; false when it failed. Prints the child's answer with its peak
// resident memory.
bool MeasureCase(const char* self, const Case& c, const std::string& folder)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execl(self, self, "--case", c.name, folder.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    std::string answer;
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) return false;
    }
    int pages = 0;
    double seconds = 0;
    std::uintmax_t bytes = 0;
    double heldMb = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(answer.c_str(), "%d %lf %ju %lf", &pages, &seconds, &bytes, &heldMb) != 4) {
        std::printf("%-44s failed\n", c.description);
        return false;
    }
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("%-44s %3d pages %8.2f s %6.2f s CPU %8.1f MB peak %7.1f MB held %7.2f MB PDF\n", c.description, pages,
                seconds, cpu, static_cast<double>(usage.ru_maxrss) / 1024.0, heldMb, static_cast<double>(bytes) / 1e6);
    return true;
}

}  // namespace

constexpr const char* kUsage =
    "usage: picture_bench [folder] [case ...]\n"
    "  folder  where the pictures and PDFs are written (default: a new folder in the temporary folder)\n"
    "  case    none, logo3000, logo10000, all10000, png10000i or gif10000i (default: all of them)\n";

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--case") == 0) return RunCase(argv[2], argv[3]);
    for (int i = 1; i < argc; ++i) {
        if (platform::IsOption(argv[i])) return platform::ExitWithUsage(argv[i], kUsage);
    }
    const bool ownFolder = argc < 2;
    const std::string folder = ownFolder ? (fs::temp_directory_path() / ("picture_bench_" + std::to_string(getpid()))).string()
                                         : std::string(argv[1]);
    fs::create_directories(folder + "/sample");
    // Pictures already in a given folder are taken as they are (writing the large ones takes a while).
    const auto ready = [&](const char* name, const auto& write) { return fs::exists(folder + "/" + name) || write(folder + "/" + name); };
    if (!ready("logo3000.png", [](const std::string& f) { return WriteLogo(f, 3000, 2000); }) ||
        !ready("logo10000.png", [](const std::string& f) { return WriteLogo(f, 10000, 10000); }) ||
        !ready("logo10000i.png", [](const std::string& f) { return WriteLogo(f, 10000, 10000, true); }) ||
        !ready("logo10000i.gif", [](const std::string& f) { return WriteGifLogo(f, 10000, 10000); })) {
        std::fprintf(stderr, "cannot write the pictures in %s\n", folder.c_str());
        return 1;
    }
    for (const char* name : {"logo10000.png", "logo10000i.png", "logo10000i.gif"})
        std::printf("%s: %ju bytes\n", name, static_cast<std::uintmax_t>(fs::file_size(folder + "/" + name)));
    bool ok = true;
    for (const Case& c : kCases) {
        bool wanted = argc < 3;
        for (int i = 2; i < argc; ++i) wanted = wanted || std::strcmp(argv[i], c.name) == 0;
        if (wanted) ok = MeasureCase("/proc/self/exe", c, folder) && ok;
    }
    if (ownFolder) fs::remove_all(folder);
    return ok ? 0 : 1;
}
