#include "unit/ec/run_forms.h"

#include <gtest/gtest.h>

#include "support/recording_console.h"
#include "trellictool/flash_update.h"
#include "trellictool_uefi/run_form.h"

namespace tests {

sim::Options answering_at_once(const sim::Faults& faults, uint32_t access_ns) {
  sim::Options options;
  options.preset = "c8-plain";
  options.faults = faults;
  options.config.ibf_reads = 0;
  options.config.obf_reads = 0;
  options.config.min_busy_reads = 0;
  options.config.instant_flash = true;
  options.config.access_ns = access_ns;
  options.config.pic_mask = kPicMaskAtPowerOn;
  return options;
}

FormRun run_form(SimHarness& sim, ec::Ports& ports, ec::Clock& clock, Form form,
                 const std::vector<uint8_t>& image) {
  RecordingConsole console;
  FormRun r{};
  r.verify_ok = 1;
  const uint64_t start = sim.clock().now_us();
  if (form == Form::windows) {
    std::vector<uint32_t> entries(image.size());
    for (size_t i = 0; i < image.size(); ++i) {
      entries[i] = 0x5A5A0000u | (i << 8 & 0xFF00) | image[i];
    }
    r.outcome = trellictool::flash_update(ports, clock, console, ec::PortContext{}, entries.data(),
                                          entries.size(), r.verify_ok, &r.result);
    if (r.outcome != ec::UpdateOutcome::passed) {
      EXPECT_EQ(r.verify_ok, 0) << "a stopped run never leaves the flag at passed";
    }
  } else {
    r.outcome = ec::flash_update(ports, clock, console, r.channel, image.data(), image.size(),
                                 trellictool_uefi::RUN_FORM, ec::PortContext{}, &r.result);
  }
  r.output = console.output();
  r.red = console.output_in(ec::ATTR_LIGHT_RED);
  r.elapsed_us = sim.clock().now_us() - start;
  return r;
}

}  // namespace tests
