// The Windows tool's flash run (see flash_update.h).
#include "trellictool/flash_update.h"

#include <algorithm>
#include <vector>

#include "ec/flash_protocol.h"
#include "trellictool/run_form.h"

namespace trellictool {

ec::UpdateOutcome flash_update(ec::Ports& ports, ec::Clock& clock, ec::Console& console,
                               const ec::PortContext& context, const uint32_t* flash_image,
                               size_t entries, uint8_t& verify_ok, ec::RunResult* result) {
  // Only the flashed region is read; an entry holds its byte zero-extended.
  std::vector<uint8_t> image(std::min<size_t>(entries, ec::FLASH_REGION_SIZE));
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(flash_image[i] & 0xFF);
  ec::ChannelPorts where = ec::channel_ports_of(context);
  const ec::UpdateOutcome outcome = ec::flash_update(ports, clock, console, where, image.data(),
                                                     image.size(), RUN_FORM, context, result);
  if (outcome != ec::UpdateOutcome::passed) verify_ok = 0;
  return outcome;
}

}  // namespace trellictool
