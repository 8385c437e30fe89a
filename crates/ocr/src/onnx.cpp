// The model pipeline on OpenCV's network runtime: a detection model marks text, its connected
// regions are the words, words are grouped into lines, and a recognition model reads each line
// with greedy CTC decoding that keeps where every character lies.

#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "backend.hpp"
#include "onnx_run.hpp"
#include "onnx_walk.hpp"
#include "quorvant_core/processors.hpp"
#include "quorvant_core/utf8.hpp"

namespace quorvant_ocr {

namespace {

constexpr int kLineHeight = 64;          // the recognition model's input height
constexpr int kClasses = 97;             // the CTC blank and the alphabet
constexpr float kTextProbability = 0.5f;
constexpr double kMargin = 0.1;          // a word box grows by this much of its height each side
constexpr int kLeastHeight = 4;          // shorter components are specks, not words
constexpr int kLeastArea = 12;
constexpr std::size_t kBatch = 16;               // lines recognized in one pass, at most
// A batch's input stays under this many floats (64 MB); a line is at most this many columns at
// height 64 (an aspect over 1000 : 1 is no text line), so that an odd page cannot exhaust memory.
constexpr std::size_t kBatchFloats = std::size_t{16} << 20;
constexpr int kWidestLine = 1 << 16;
// The runtime keeps several float copies of the page: past this the page is refused.
constexpr std::uint64_t kMostPixels = 120'000'000;

using Bytes = std::vector<std::uint8_t>;

std::vector<std::string> alphabet_chars() {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < kAlphabet.size();) {
        const auto b = static_cast<unsigned char>(kAlphabet[i]);
        const std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        out.emplace_back(kAlphabet.substr(i, n));
        i += n;
    }
    return out;
}

std::string what_of(const std::string& path) { return quorvant_core::utf8::lossy(path); }

cv::dnn::Net net_of(const Bytes& bytes) {
    return cv::dnn::readNetFromONNX(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

struct Nets {
    cv::dnn::Net detection;
    cv::dnn::Net recognition;
};

cv::Mat forward(cv::dnn::Net& net, const cv::Mat& blob) {
    net.setInput(blob);
    return net.forward();
}

cv::Mat white_blob(int n, int h, int w) {
    const int dims[] = {n, 1, h, w};
    return cv::Mat(4, dims, CV_32F, cv::Scalar(0.5));
}

// The pipeline's grey scale: luma / 255 − 0.5, white 0.5.
void put_grey(const cv::Mat& grey, cv::Mat& blob, int index) {
    const int h = blob.size[2];
    const int w = blob.size[3];
    cv::Mat plane(h, w, CV_32F, blob.ptr<float>(index, 0));
    grey.convertTo(plane(cv::Rect(0, 0, grey.cols, grey.rows)), CV_32F, 1.0 / 255.0, -0.5);
}

struct Found {
    cv::Rect box;
};

std::vector<cv::Rect> detect_words(Nets& nets, const cv::Mat& grey) {
    const int hp = (grey.rows + 31) / 32 * 32;
    const int wp = (grey.cols + 31) / 32 * 32;
    cv::Mat blob = white_blob(1, hp, wp);
    put_grey(grey, blob, 0);
    const cv::Mat out = forward(nets.detection, blob);
    if (out.dims != 4 || out.size[0] != 1 || out.size[1] < 1 || out.size[2] != hp || out.size[3] != wp)
        throw std::runtime_error("the detection model's output is not one map of the page's size");
    const cv::Mat prob(hp, wp, CV_32F, const_cast<float*>(out.ptr<float>(0, 0)));
    cv::Mat mask = prob(cv::Rect(0, 0, grey.cols, grey.rows)) >= kTextProbability;
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
    std::vector<cv::Rect> words;
    const cv::Rect image(0, 0, grey.cols, grey.rows);
    for (int i = 1; i < n; ++i) {
        const int x = stats.at<int>(i, cv::CC_STAT_LEFT);
        const int y = stats.at<int>(i, cv::CC_STAT_TOP);
        const int w = stats.at<int>(i, cv::CC_STAT_WIDTH);
        const int h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        if (h < kLeastHeight || stats.at<int>(i, cv::CC_STAT_AREA) < kLeastArea) continue;
        const int m = static_cast<int>(std::lround(kMargin * h));
        const cv::Rect grown = cv::Rect(x - m, y - m, w + 2 * m, h + 2 * m) & image;
        if (!grown.empty()) words.push_back(grown);
    }
    return words;
}

struct TextLine {
    cv::Rect box;
    std::vector<cv::Rect> words;
};

int overlap(const cv::Rect& a, const cv::Rect& b) {
    return std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
}

std::vector<TextLine> group_lines(std::vector<cv::Rect> words) {
    std::sort(words.begin(), words.end(),
              [](const cv::Rect& a, const cv::Rect& b) { return std::pair(a.y, a.x) < std::pair(b.y, b.x); });
    std::vector<TextLine> lines;
    for (const auto& w : words) {
        auto it = std::find_if(lines.begin(), lines.end(), [&](const TextLine& l) {
            return 2 * overlap(l.box, w) > std::min(l.box.height, w.height);
        });
        if (it == lines.end()) {
            lines.push_back({w, {w}});
        } else {
            it->box |= w;
            it->words.push_back(w);
        }
    }
    std::sort(lines.begin(), lines.end(),
              [](const TextLine& a, const TextLine& b) { return std::pair(a.box.y, a.box.x) < std::pair(b.box.y, b.box.x); });
    for (auto& l : lines)
        std::sort(l.words.begin(), l.words.end(), [](const cv::Rect& a, const cv::Rect& b) { return a.x < b.x; });
    return lines;
}

// Greedy CTC over one line's steps: the best class per step, repeats collapsed, blanks dropped;
// each character spans the input columns of its steps, mapped back into the image.
RawLine decode(const cv::Mat& out, int index, int steps, double step_width, double to_image,
               const cv::Rect& line, const std::vector<std::string>& chars) {
    RawLine raw;
    int prev = 0;
    int first = 0;
    const auto emit = [&](int cls, int t0, int t1) {
        if (cls == 0) return;
        const double x0 = line.x + t0 * step_width * to_image;
        const double x1 = line.x + (t1 + 1) * step_width * to_image;
        Box b{static_cast<int>(std::floor(x0)), line.y, static_cast<int>(std::ceil(x1)), line.y + line.height};
        b.left = std::max(b.left, line.x);
        b.right = std::min(b.right, line.x + line.width);
        if (b.right <= b.left) return;  // a character read in the padding right of the line
        raw.push_back({chars[static_cast<std::size_t>(cls - 1)], b});
    };
    for (int t = 0; t < steps; ++t) {
        const float* p = out.ptr<float>(t, index);
        const int best = static_cast<int>(std::max_element(p, p + kClasses) - p);
        if (t > 0 && best != prev) {
            emit(prev, first, t - 1);
            first = t;
        }
        if (t == 0) first = 0;
        prev = best;
    }
    if (steps > 0) emit(prev, first, steps - 1);
    return raw;
}

int crop_width(const cv::Rect& box) {
    const double w = std::round(box.width * double(kLineHeight) / box.height);
    return static_cast<int>(std::clamp(w, 1.0, double(kWidestLine)));
}

void recognize_lines(Nets& nets, const cv::Mat& grey, const std::vector<TextLine>& lines, RawLines& out,
                     const std::vector<std::string>& chars) {
    for (std::size_t start = 0, n = 0; start < lines.size(); start += n) {
        // As many lines as fit the batch, and always one.
        int widest = 1;
        for (n = 0; start + n < lines.size() && n < kBatch; ++n) {
            const int w = std::max(widest, crop_width(lines[start + n].box));
            if (n > 0 && (n + 1) * static_cast<std::size_t>(w) * kLineHeight > kBatchFloats) break;
            widest = w;
        }
        std::vector<cv::Mat> crops(n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto& box = lines[start + i].box;
            const cv::Mat crop = grey(box);
            const int w = crop_width(box);
            if (crop.rows == kLineHeight && crop.cols == w) {
                crops[i] = crop;
            } else {
                cv::resize(crop, crops[i], cv::Size(w, kLineHeight), 0, 0,
                           box.height > kLineHeight ? cv::INTER_AREA : cv::INTER_LINEAR);
            }
        }
        cv::Mat blob = white_blob(static_cast<int>(n), kLineHeight, widest);
        for (std::size_t i = 0; i < n; ++i) put_grey(crops[i], blob, static_cast<int>(i));
        const cv::Mat res = forward(nets.recognition, blob);
        if (res.dims != 3 || res.size[1] != static_cast<int>(n) || res.size[2] != kClasses || res.size[0] < 1)
            throw std::runtime_error("the recognition model's output is not steps × lines × 97 classes");
        const int steps = res.size[0];
        const double step_width = double(widest) / steps;
        for (std::size_t i = 0; i < n; ++i) {
            const auto& box = lines[start + i].box;
            const double to_image = double(box.width) / crops[i].cols;
            out.emplace_back(decode(res, static_cast<int>(i), steps, step_width, to_image, box, chars));
        }
    }
}

class OnnxBackend final : public Backend {
public:
    OnnxBackend(Bytes detection, Bytes recognition)
        : detection_(std::move(detection)), recognition_(std::move(recognition)), chars_(alphabet_chars()),
          pool_(quorvant_core::usable_processors(), [this] { return make(); }) {}

    void add(std::unique_ptr<Nets> nets) { pool_.add(std::move(nets)); }

    Models::Kind kind() const override { return Models::Kind::Onnx; }

    // One pair of nets per concurrent call: a net's forward pass keeps state of its own.
    OcrResult<std::unique_ptr<Nets>> make() const {
        try {
            return std::make_unique<Nets>(Nets{net_of(detection_), net_of(recognition_)});
        } catch (const cv::Exception& e) {
            return std::unexpected(OcrError::loading("ocr engine", e.err));
        }
    }

    OcrResult<RawLines> lines(const Image& image) const override {
        if (std::uint64_t{image.width} * image.height > kMostPixels)
            return std::unexpected(OcrError::recognition("the image is too large to recognize"));
        auto lease = pool_.acquire();
        if (!lease) return std::unexpected(lease.error());
        try {
            const cv::Mat src(static_cast<int>(image.height), static_cast<int>(image.width),
                              CV_8UC(image.channels), const_cast<std::uint8_t*>(image.data));
            cv::Mat grey;
            if (image.channels == 3) {
                cv::cvtColor(src, grey, cv::COLOR_RGB2GRAY);
            } else {
                grey = src;
            }
            const auto words = detect_words(**lease, grey);
            RawLines out;
            recognize_lines(**lease, grey, group_lines(words), out, chars_);
            return out;
        } catch (const cv::Exception& e) {
            return std::unexpected(OcrError::recognition(e.err));
        } catch (const std::runtime_error& e) {
            return std::unexpected(OcrError::recognition(e.what()));
        }
    }

private:
    Bytes detection_;
    Bytes recognition_;
    std::vector<std::string> chars_;
    Pool<Nets> pool_;
};

OcrResult<Bytes> read_model(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(OcrError::loading(what_of(path), "the file could not be opened"));
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::unexpected(OcrError::loading(what_of(path), "the file could not be read"));
    return bytes;
}

// Reads, checks and builds one model; the failure names its file.
OcrResult<cv::dnn::Net> load_model(const std::string& path, Bytes& bytes) {
    auto read = read_model(path);
    if (!read) return std::unexpected(read.error());
    bytes = std::move(*read);
    if (has_gru_resetting_before(bytes))
        return std::unexpected(OcrError::loading(
            what_of(path), "its GRU resets before the linear step (linear_before_reset = 0), which this runtime "
                           "computes in the other form; export the model with linear_before_reset = 1"));
    try {
        return net_of(bytes);
    } catch (const cv::Exception& e) {
        return std::unexpected(OcrError::loading(what_of(path), e.err));
    }
}

}  // namespace

OcrResult<std::shared_ptr<const Backend>> load_onnx(const Models& models) {
    // The runtime's own log goes to the terminal; its errors reach the caller as exceptions.
    static std::once_flag quiet;
    std::call_once(quiet, [] { cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT); });
    Bytes detection, recognition;
    auto det = load_model(models.detection, detection);
    if (!det) return std::unexpected(det.error());
    auto rec = load_model(models.recognition, recognition);
    if (!rec) return std::unexpected(rec.error());
    // The pair must fit the pipeline: one map of the input's size, and 97 classes a step.
    try {
        const cv::Mat d = forward(*det, white_blob(1, 32, 32));
        if (d.dims != 4 || d.size[1] < 1 || d.size[2] != 32 || d.size[3] != 32)
            return std::unexpected(OcrError::loading("ocr engine", "the detection model does not answer a map of its input's size"));
        const cv::Mat r = forward(*rec, white_blob(1, kLineHeight, 128));
        if (r.dims != 3 || r.size[1] != 1 || r.size[2] != kClasses)
            return std::unexpected(OcrError::loading("ocr engine", "the recognition model does not answer 97 classes a step"));
    } catch (const cv::Exception& e) {
        return std::unexpected(OcrError::loading("ocr engine", e.err));
    }
    auto backend = std::make_shared<OnnxBackend>(std::move(detection), std::move(recognition));
    backend->add(std::make_unique<Nets>(Nets{std::move(*det), std::move(*rec)}));
    return std::shared_ptr<const Backend>(std::move(backend));
}

OcrResult<Tensor> run_model(std::span<const std::uint8_t> model, const Tensor& input) {
    try {
        auto net = cv::dnn::readNetFromONNX(reinterpret_cast<const char*>(model.data()), model.size());
        cv::Mat in(static_cast<int>(input.shape.size()), input.shape.data(), CV_32F,
                   const_cast<float*>(input.data.data()));
        const cv::Mat out = forward(net, in);
        Tensor t;
        for (int i = 0; i < out.dims; ++i) t.shape.push_back(out.size[i]);
        const cv::Mat flat = out.isContinuous() ? out : out.clone();
        t.data.assign(flat.ptr<float>(), flat.ptr<float>() + flat.total());
        return t;
    } catch (const cv::Exception& e) {
        return std::unexpected(OcrError::recognition(e.err));
    }
}

}  // namespace quorvant_ocr
