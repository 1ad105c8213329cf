// libjpeg glue: error trap, memory source, MFileClass destination, scan
// limit.
#include "media/jpeg_glue.h"

#include "foundation/mfile.h"

namespace {

// Bytes buffered before each append to the target MFileClass.
constexpr size_t kJpegChunk = 4096;
// Encoders write about ten scans for a progressive file; far more only
// makes a small file slow to decode.
constexpr int kJpegMaxScans = 1000;

// Handed out whenever memory input runs out, so libjpeg meets a proper end instead of reading past
// the data.
const JOCTET kEndOfImage[2] = {0xFF, 0xD9};

void SilentMessage(j_common_ptr /*info*/) {}

void SourceNothing(j_decompress_ptr /*info*/) {}

// Called by libjpeg when a stream begins; the buffer lives in the image pool and is freed with the
// compressor.
void DestinationInit(j_compress_ptr info)
{
    JpegDestination* destination = reinterpret_cast<JpegDestination*>(info->dest);
    destination->buffer =
        static_cast<JOCTET*>((*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, kJpegChunk));
    destination->manager.next_output_byte = destination->buffer;
    destination->manager.free_in_buffer = kJpegChunk;
}

void Append(JpegDestination* destination, size_t n)
{
    // failed is only ever set here, never cleared, so one short write marks the whole output.
    if (!n) return;
    if (!destination->target || destination->target->mwrite(destination->buffer, uint32_t(n)) != n)
        destination->failed = 1;
}

// Always appends a full chunk and returns TRUE; a failed append does not stop libjpeg, and callers
// check failed afterwards.
boolean DestinationEmpty(j_compress_ptr info)
{
    JpegDestination* destination = reinterpret_cast<JpegDestination*>(info->dest);
    Append(destination, kJpegChunk);
    destination->manager.next_output_byte = destination->buffer;
    destination->manager.free_in_buffer = kJpegChunk;
    return TRUE;
}

// Writes only the used part of the last chunk: with 1000 bytes still free, 3096 bytes are
// appended.
void DestinationTerm(j_compress_ptr info)
{
    JpegDestination* destination = reinterpret_cast<JpegDestination*>(info->dest);
    Append(destination, kJpegChunk - destination->manager.free_in_buffer);
}

void ScanLimitMonitor(j_common_ptr info)
{
    // Only decompression is bounded; a compressor calling the same monitor passes through.
    if (!info->is_decompressor) return;
    j_decompress_ptr decompressor = reinterpret_cast<j_decompress_ptr>(info);
    // Past 1000 scans the error exit jumps to the trap, so the decode ends as bad data.
    if (decompressor->input_scan_number > kJpegMaxScans) (*info->err->error_exit)(info);
}

}  // namespace

void JpegErrorLongJump(j_common_ptr info)
{
    // The cast holds because the error manager is the trap's first member.
    JpegErrorTrap* trap = reinterpret_cast<JpegErrorTrap*>(info->err);
    longjmp(trap->jump, 1);
}

struct jpeg_error_mgr* JpegErrorTrapInit(JpegErrorTrap* trap)
{
    struct jpeg_error_mgr* manager = jpeg_std_error(&trap->manager);
    manager->error_exit = JpegErrorLongJump;
    manager->output_message = SilentMessage;
    return manager;
}

boolean JpegMemorySourceFill(j_decompress_ptr info)
{
    // Every call supplies the same two bytes again, so repeated reads past the end keep seeing an
    // end marker.
    info->src->next_input_byte = kEndOfImage;
    info->src->bytes_in_buffer = sizeof kEndOfImage;
    return TRUE;
}

void JpegMemorySourceSkip(j_decompress_ptr info, long count)
{
    if (count <= 0) return;
    // A skip past the buffered bytes lands on the end marker instead of moving beyond the data.
    if (size_t(count) > info->src->bytes_in_buffer) {
        JpegMemorySourceFill(info);
        return;
    }
    info->src->next_input_byte += count;
    info->src->bytes_in_buffer -= size_t(count);
}

void JpegMemorySourceSet(j_decompress_ptr info, JpegMemorySource* source, const uint8_t* data, size_t size)
{
    source->manager.init_source = SourceNothing;
    source->manager.fill_input_buffer = JpegMemorySourceFill;
    source->manager.skip_input_data = JpegMemorySourceSkip;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = SourceNothing;
    source->manager.next_input_byte = data;
    // Null data gives an empty buffer, so the first read goes straight to the end marker. Called
    // again for the image after the tables, the same manager is reused.
    source->manager.bytes_in_buffer = data ? size : 0;
    info->src = &source->manager;
}

void JpegDestinationSetup(j_compress_ptr info, JpegDestination* destination, MFileClass* target)
{
    // The first call installs the callbacks and clears buffer and failed; later calls change only
    // the target, so a failure while writing tables stays set for the image stream.
    if (info->dest != &destination->manager) {
        destination->manager.init_destination = DestinationInit;
        destination->manager.empty_output_buffer = DestinationEmpty;
        destination->manager.term_destination = DestinationTerm;
        destination->buffer = nullptr;
        destination->failed = 0;
        info->dest = &destination->manager;
    }
    destination->target = target;
}

void JpegScanLimitSet(j_decompress_ptr info, JpegScanLimit* limit)
{
    // The counters are zeroed; only the monitor callback is used.
    limit->manager.progress_monitor = ScanLimitMonitor;
    limit->manager.pass_counter = 0;
    limit->manager.pass_limit = 0;
    limit->manager.completed_passes = 0;
    limit->manager.total_passes = 0;
    info->progress = &limit->manager;
}
