// Neural net test: back-propagation training, with momentum, of a 35-8-8
// network on the patterns of the training file "NNET.DAT".
// Timed: every training of a pass, its random weight set-up included; the
// reading of the file and the generator resets are not.
// Work unit of rate: one training.
#include "tests/float/neural_net.h"

#include <cmath>
#include <cstdio>

#include "harness/harness.h"
#include "services/services.h"

// neural_net_params lives in the test table (harness/test_table.cpp); the
// patterns live beside their loader (tests/float/training_file.cpp).

constexpr double nnet_learning_rate = 0.09;
constexpr double nnet_momentum = 0.09;
constexpr double nnet_learned_error = 0.1;
constexpr double nnet_diverged_error = 16.0;
constexpr double nnet_hidden_divisor = 100000.0;
constexpr double nnet_output_divisor = 10000.0;
// Calibration stops here: a pass of this many trainings is measured untried.
constexpr uint32_t nnet_max_loop_count = 500000;

double hidden_weights[nnet_hidden_count][nnet_input_count];
double output_weights[nnet_output_count][nnet_hidden_count];
double hidden_out[nnet_hidden_count];
double output_out[nnet_output_count];
double output_error[nnet_output_count];
double hidden_error[nnet_hidden_count];
double hidden_change[nnet_hidden_count][nnet_input_count];
double hidden_change_sum[nnet_hidden_count][nnet_input_count];
double output_change[nnet_output_count][nnet_hidden_count];
double output_change_sum[nnet_output_count][nnet_hidden_count];
double pattern_worst_error[nnet_max_patterns];
double pass_worst_error;

uint32_t nnet_training_pass_limit = 1000000;

// ---- Work -------------------------------------------------------------------

static double sigmoid(double s) { return 1.0 / (1.0 + std::exp(-s)); }

// 280 hidden draws, then 64 output draws. The output divisor is a tenth of
// the hidden one, so the output weights start from -0.25 up to 4.75.
void randomize_weights() {
    for (int32_t j = 0; j < nnet_hidden_count; ++j) {
        for (int32_t i = 0; i < nnet_input_count; ++i) {
            const double r = static_cast<double>(rng_abs_mod(100000));
            hidden_weights[j][i] = (r / nnet_hidden_divisor - 0.5) * 0.5;
        }
    }
    for (int32_t k = 0; k < nnet_output_count; ++k) {
        for (int32_t j = 0; j < nnet_hidden_count; ++j) {
            const double r = static_cast<double>(rng_abs_mod(100000));
            output_weights[k][j] = (r / nnet_output_divisor - 0.5) * 0.5;
        }
    }
}

void clear_weight_changes() {
    for (int32_t j = 0; j < nnet_hidden_count; ++j) {
        for (int32_t i = 0; i < nnet_input_count; ++i) {
            hidden_change[j][i] = 0.0;
            hidden_change_sum[j][i] = 0.0;
        }
    }
    for (int32_t k = 0; k < nnet_output_count; ++k) {
        for (int32_t j = 0; j < nnet_hidden_count; ++j) {
            output_change[k][j] = 0.0;
            output_change_sum[k][j] = 0.0;
        }
    }
}

// Runs before every pattern: the momentum of a weight is the change the
// previous pattern made to it.
void roll_weight_changes() {
    for (int32_t j = 0; j < nnet_hidden_count; ++j) {
        for (int32_t i = 0; i < nnet_input_count; ++i) {
            hidden_change[j][i] = hidden_change_sum[j][i];
            hidden_change_sum[j][i] = 0.0;
        }
    }
    for (int32_t k = 0; k < nnet_output_count; ++k) {
        for (int32_t j = 0; j < nnet_hidden_count; ++j) {
            output_change[k][j] = output_change_sum[k][j];
            output_change_sum[k][j] = 0.0;
        }
    }
}

void hidden_layer_forward(int32_t p) {
    const double* const inputs = input_patterns[p];
    for (int32_t j = 0; j < nnet_hidden_count; ++j) {
        double s = 0.0;
        for (int32_t i = 0; i < nnet_input_count; ++i) {
            s += hidden_weights[j][i] * inputs[i];
        }
        hidden_out[j] = sigmoid(s);
    }
}

void output_layer_forward() {
    for (int32_t k = 0; k < nnet_output_count; ++k) {
        double s = 0.0;
        for (int32_t j = 0; j < nnet_hidden_count; ++j) {
            s += output_weights[k][j] * hidden_out[j];
        }
        output_out[k] = sigmoid(s);
    }
}

void forward_pass(int32_t p) {
    hidden_layer_forward(p);
    output_layer_forward();
}

void output_layer_error(int32_t p) {
    double worst = 0.0;
    for (int32_t k = 0; k < nnet_output_count; ++k) {
        output_error[k] = target_patterns[p][k] - output_out[k];
        const double magnitude = std::fabs(output_error[k]);
        if (magnitude > worst) {
            worst = magnitude;
        }
    }
    pattern_worst_error[p] = worst;
}

// Uses the output weights as they stand before this pattern's update.
void hidden_layer_error() {
    for (int32_t j = 0; j < nnet_hidden_count; ++j) {
        double e = 0.0;
        for (int32_t k = 0; k < nnet_output_count; ++k) {
            e += output_weights[k][j] * output_error[k];
        }
        hidden_error[j] = (hidden_out[j] * (1.0 - hidden_out[j])) * e;
    }
}

// The output error enters directly, without the sigmoid's derivative; only
// the hidden deltas carry that factor.
void update_output_weights() {
    for (int32_t k = 0; k < nnet_output_count; ++k) {
        const double g = nnet_learning_rate * output_error[k];
        for (int32_t j = 0; j < nnet_hidden_count; ++j) {
            const double change = g * hidden_out[j] + nnet_momentum * output_change[k][j];
            output_weights[k][j] = output_weights[k][j] + change;
            output_change_sum[k][j] = output_change_sum[k][j] + change;
        }
    }
}

void update_hidden_weights(int32_t p) {
    const double* const inputs = input_patterns[p];
    for (int32_t j = 0; j < nnet_hidden_count; ++j) {
        const double g = nnet_learning_rate * hidden_error[j];
        for (int32_t i = 0; i < nnet_input_count; ++i) {
            const double change = g * inputs[i] + nnet_momentum * hidden_change[j][i];
            hidden_change_sum[j][i] = hidden_change_sum[j][i] + change;
            hidden_weights[j][i] = hidden_weights[j][i] + change;
        }
    }
}

void backward_pass(int32_t p) {
    output_layer_error(p);
    hidden_layer_error();
    update_output_weights();
    update_hidden_weights(p);
}

void pass_error_summary() {
    double worst = 0.0;
    for (int32_t p = 0; p < pattern_count; ++p) {
        if (pattern_worst_error[p] > worst) {
            worst = pattern_worst_error[p];
        }
    }
    pass_worst_error = worst;
}

int check_training_done() {
    pass_error_summary();
    if (pattern_count <= 0) {
        return 1;
    }
    for (int32_t p = 0; p < pattern_count; ++p) {
        if (pattern_worst_error[p] >= nnet_diverged_error) {
            return -1;
        }
    }
    return pass_worst_error < nnet_learned_error ? 1 : 0;
}

uint32_t train_network() {
    randomize_weights();
    clear_weight_changes();
    for (uint32_t passes = 1;; ++passes) {
        for (int32_t p = 0; p < pattern_count; ++p) {
            roll_weight_changes();
            forward_pass(p);
            backward_pass(p);
        }
        // Learned and diverged end a training alike.
        if (check_training_done() != 0) {
            return passes;
        }
        // Patterns the network cannot learn while every error stays below
        // the divergence bound would keep the training going for ever.
        if (passes == nnet_training_pass_limit) {
            std::printf("\n CPU:NNET -- training did not end within %u passes",
                        static_cast<unsigned>(nnet_training_pass_limit));
            svc_error_exit();
        }
    }
}

// ---- Pass -------------------------------------------------------------------

uint32_t neural_net_pass(uint32_t loop_count) {
    const uint32_t start_ticks = svc_stopwatch_start();
    for (uint32_t training = 0; training < loop_count; ++training) {
        train_network();
    }
    return svc_stopwatch_stop(start_ticks);
}

// ---- Entry ------------------------------------------------------------------

void neural_net_test() {
    NeuralNetParams& params = neural_net_params;
    // The file is read afresh on every run; a loader that fails has already
    // said why.
    if (load_training_patterns() != 0) {
        svc_error_exit();
    }

    // Calibrate
    if (params.size_fixed == 0) {
        params.loop_count = 1;
        for (;;) {
            rng_next(1);
            const uint32_t pass_ticks = neural_net_pass(params.loop_count);
            if (svc_calibration_long_enough(pass_ticks, calib_min_ticks)) {
                break;
            }
            ++params.loop_count;
            if (params.loop_count >= nnet_max_loop_count) {
                break;
            }
        }
    }

    // Measure
    const SvcMeasurement measured = svc_measure(params.min_run_seconds, [&] {
        // The same weights start every pass: each pass does the same work.
        rng_next(1);
        return SvcPassResult{neural_net_pass(params.loop_count),
                             static_cast<double>(params.loop_count)};
    });

    // Result
    if (params.size_fixed == 0) {
        params.size_fixed = 1;
    }
    params.rate = measured.unit_count / svc_ticks_seconds(measured.total_ticks);
}
