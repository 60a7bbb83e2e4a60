// The neural-net test's network state and helpers, for the unit tests.
#pragma once

#include <cstdint>

#include "tests/float/training_file.h"

constexpr int32_t nnet_hidden_count = 8;
// A training that has neither learned nor diverged after this many passes
// over its patterns ends the run: learnable patterns finish far sooner (the
// shipped file within a few thousand from any start). The unit tests lower
// it to reach the limit quickly; the program never changes it.
extern uint32_t nnet_training_pass_limit;

extern double hidden_weights[nnet_hidden_count][nnet_input_count];
extern double output_weights[nnet_output_count][nnet_hidden_count];
extern double hidden_out[nnet_hidden_count];
extern double output_out[nnet_output_count];
extern double output_error[nnet_output_count];
extern double hidden_error[nnet_hidden_count];
extern double hidden_change[nnet_hidden_count][nnet_input_count];
extern double hidden_change_sum[nnet_hidden_count][nnet_input_count];
extern double output_change[nnet_output_count][nnet_hidden_count];
extern double output_change_sum[nnet_output_count][nnet_hidden_count];
extern double pattern_worst_error[nnet_max_patterns];
extern double pass_worst_error;

uint32_t neural_net_pass(uint32_t loop_count);
void randomize_weights();
void clear_weight_changes();
void roll_weight_changes();
void forward_pass(int32_t p);
void hidden_layer_forward(int32_t p);
void output_layer_forward();
void backward_pass(int32_t p);
void output_layer_error(int32_t p);
void hidden_layer_error();
void update_output_weights();
void update_hidden_weights(int32_t p);
void pass_error_summary();
int check_training_done();

// One training: new weights from the generator, then passes over the
// patterns until learned or diverged. Returns the number of passes.
uint32_t train_network();
