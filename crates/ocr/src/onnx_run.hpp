#pragma once
// The pipeline's network runner seen from the program: where its module is looked for, opening
// it, and one forward pass of an ONNX model, for checking a model's answers against a reference.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "backend.hpp"

struct qv_onnx_api;

namespace quorvant_ocr {

// The places of the runner's module for the program at `exe`, in search order: beside it (a
// portable folder), D/../lib/quorvant (the installed layout), and, for a program inside the
// build tree, the tree's own module. Nothing from the environment.
std::vector<std::filesystem::path> onnx_module_paths(const std::filesystem::path& exe);
// The first of `paths` that is a file, opened; an error that says why when none is there, it
// is no module of ours, or it is of another version. Opened modules are never closed.
OcrResult<const qv_onnx_api*> open_onnx_module(const std::vector<std::filesystem::path>& paths);

struct Tensor {
    std::vector<int> shape;
    std::vector<float> data;
};

OcrResult<Tensor> run_model(std::span<const std::uint8_t> model, const Tensor& input);

}  // namespace quorvant_ocr
