/*
 * Turns text descriptions of sound effects into stereo float samples, sets the level of such
 * samples, and encodes them as 16-bit WAV or Ogg Vorbis. An effect goes from parse_sfx, which
 * checks the values the renderer divides by, to render_sfx, which sums the voices and ends with
 * finish_sfx for offset and peak. set_level is the other way to set loudness, by RMS with a limit
 * on the peak. The encoders read the samples without changing them. Noise comes from fixed seeds,
 * so the same parameters give the same sound.
 */
#include "audio.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>  // fabs only: exact everywhere
#include <cstring>
#include <sstream>

#include "exact_math.h"
#include "rng.h"

namespace kz {

namespace {
constexpr double kPi = 3.14159265358979323846;

}  // namespace

// Smooths a jump of height 2 at the phase wrap over one sample on each side, which reduces
// aliasing. t is the phase from 0 to 1 and dt the phase step per sample. With dt 0.01, t = 0 gives
// -1, t = 0.005 gives -0.25 and t = 0.995 gives 0.25; away from the wrap it is 0.
double polyblep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

// ----------------------------------------------------------------- parsing

bool parse_sfx(const std::string& text, const std::string& name, SfxParams* out, Error* error) {
  SfxParams p;
  std::istringstream in(text);
  std::string line;
  int lineno = 0;
  SfxVoice* v = nullptr;
  // The first fault ends the reading: fail notes it and leaves through Stop,
  // caught below.
  struct Stop {};
  auto fail = [&](const std::string& msg) {
    Fail(error, "%s:%d: %s", name.c_str(), lineno, msg.c_str());
    throw Stop{};
  };
  try {
    while (std::getline(in, line)) {
      ++lineno;
      auto hash = line.find('#');
      if (hash != std::string::npos) line.erase(hash);
      std::istringstream ls(line);
      std::string key;
      if (!(ls >> key)) continue;
      if (key == "voice") {
        p.voices.emplace_back();
        // Adding a voice may move the vector's storage, so the pointer is taken afresh after each
        // one.
        v = &p.voices.back();
        continue;
      }
      // Takes the next number on the line, so a key with two values, such as vibrato, calls it
      // twice in order.
      auto num = [&]() {
        double d;
        if (!(ls >> d)) fail("'" + key + "' needs a number");
        return d;
      };
      // Handled before the check for a voice, because the level belongs to the whole effect and
      // may stand anywhere.
      if (key == "level") {
        p.level_db = num();
        if (p.level_db > -1) fail("level must be -1 dBFS or lower");
        continue;
      }
      if (!v) fail("'" + key + "' before the first 'voice'");
      if (key == "wave") {
        ls >> v->wave;
        if (v->wave != "square" && v->wave != "saw" && v->wave != "triangle" && v->wave != "sine" && v->wave != "noise")
          fail("unknown wave '" + v->wave + "'");
      } else if (key == "freq")
        v->freq = num();
      else if (key == "sweep")
        v->sweep = num();
      else if (key == "sweep_accel")
        v->sweep_accel = num();
      else if (key == "duty")
        v->duty = num();
      else if (key == "duty_sweep")
        v->duty_sweep = num();
      else if (key == "vibrato") {
        v->vibrato_depth = num();
        v->vibrato_rate = num();
      } else if (key == "arp") {
        v->arp.clear();
        double d;
        while (ls >> d) v->arp.push_back(d);
        if (v->arp.empty()) fail("arp needs semitone steps");
      } else if (key == "arp_step")
        v->arp_step = num();
      else if (key == "delay")
        v->delay = num();
      else if (key == "attack")
        v->attack = num();
      else if (key == "sustain")
        v->sustain = num();
      else if (key == "decay")
        v->decay = num();
      else if (key == "punch")
        v->punch = num();
      else if (key == "volume")
        v->volume = num();
      else if (key == "lowpass")
        v->lowpass = num();
      else if (key == "pan")
        v->pan = num();
      else
        fail("unknown key '" + key + "'");
    }
  } catch (const Stop&) {
    return false;
  }
  if (p.voices.empty()) return Fail(error, "%s: no voices", name.c_str());
  // decay and arp_step are divisors in render_sfx and may not be zero. attack and sustain may be:
  // their branches of the envelope are then never entered.
  for (auto& vv : p.voices)
    if (vv.freq <= 0 || vv.attack < 0 || vv.sustain < 0 || vv.decay <= 0 || vv.arp_step <= 0)
      return Fail(error, "%s: frequency and times must be positive", name.c_str());
  *out = p;
  return true;
}

// ----------------------------------------------------------------- effects

Stereo render_sfx(const SfxParams& p) {
  double total = 0;
  for (auto& v : p.voices) total = std::max(total, v.delay + v.attack + v.sustain + v.decay);
  // Long enough for the voice that ends last, plus 64 silent samples.
  size_t n = size_t(xm::ceil(total * kRate)) + 64;
  Stereo out;
  out.l.assign(n, 0.f);
  out.r.assign(n, 0.f);
  uint64_t seed = 0x5f5;
  for (const SfxVoice& v : p.voices) {
    // Each voice has its own generator, seeded by its position, so a voice added at the end leaves
    // the noise of the earlier ones unchanged.
    Rng rng(seed++);
    double phase = 0, noise_val = 0, lp = 0;
    size_t start = size_t(v.delay * kRate);
    size_t len = size_t((v.attack + v.sustain + v.decay) * kRate);
    // Equal-power panning: pan 0 gives a gain of 1 on both sides, pan 1 gives 0 on the left and
    // about 1.41 on the right.
    double gl = xm::sqrt(0.5 * (1 - v.pan)) * xm::sqrt(2.0), gr = xm::sqrt(0.5 * (1 + v.pan)) * xm::sqrt(2.0);
    for (size_t i = 0; i < len && start + i < n; ++i) {
      double t = double(i) / kRate;
      // Pitch change in octaves: a sweep of -2 without acceleration is one octave down after 0.5
      // s, half the frequency.
      double oct = v.sweep * t + 0.5 * v.sweep_accel * t * t;
      double semis = 0;
      // The last step holds: steps 0 4 7 with arp_step 0.05 give 7 at 0.12 s and from then on.
      if (!v.arp.empty()) semis += v.arp[std::min(v.arp.size() - 1, size_t(t / v.arp_step))];
      if (v.vibrato_depth > 0) semis += v.vibrato_depth * xm::sin(2 * kPi * v.vibrato_rate * t);
      double f = v.freq * xm::exp2(oct + semis / 12.0);
      f = std::clamp(f, 10.0, 20000.0);
      double dt = f / kRate;
      double duty = std::clamp(v.duty + v.duty_sweep * t, 0.05, 0.95);
      double s = 0;
      if (v.wave == "square") {
        s = phase < duty ? 1.0 : -1.0;
        s += polyblep(phase, dt);
        // The square also falls at phase == duty. Shifting the phase puts that edge at 0 for
        // polyblep, and the correction is subtracted because the jump goes down. With duty 0.25,
        // phase 0.1 becomes 0.85.
        double p2 = phase - duty;
        if (p2 < 0) p2 += 1;
        s -= polyblep(p2, dt);
      } else if (v.wave == "saw") {
        s = 2 * phase - 1 - polyblep(phase, dt);
      } else if (v.wave == "triangle") {
        // A triangle has no jump, so it needs no polyblep.
        s = phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
      } else if (v.wave == "sine") {
        s = xm::sin(2 * kPi * phase);
      } else {
        s = noise_val;
      }
      phase += dt;
      while (phase >= 1) {
        phase -= 1;
        // Noise holds one random value per cycle, so freq sets how coarse it sounds.
        noise_val = rng.range(-1, 1);
      }
      if (v.wave == "noise" && dt > 1) noise_val = rng.range(-1, 1);
      if (v.lowpass > 0) {
        // One-pole low-pass: lp moves towards the input by the fraction a at each sample, and a
        // lower cutoff makes a smaller.
        double a = 1 - xm::exp(-2 * kPi * v.lowpass / kRate);
        lp += a * (s - lp);
        s = lp;
      }
      // Rises from 0 to 1, starts the sustain at 1 + punch and falls back to 1, then decays to 0
      // along a curve. Halfway through the decay it is 0.5 to the power 1.6, about 0.33.
      double env;
      if (t < v.attack)
        env = t / v.attack;
      else if (t < v.attack + v.sustain)
        env = 1 + v.punch * (1 - (t - v.attack) / std::max(1e-9, v.sustain));
      else {
        double x = (t - v.attack - v.sustain) / v.decay;
        env = xm::pow(std::max(0.0, 1 - x), 1.6);
      }
      double y = s * env * v.volume;
      // Voices overlap and their sum may pass 1; finish_sfx scales the result afterwards.
      out.l[start + i] += float(y * gl);
      out.r[start + i] += float(y * gr);
    }
  }
  finish_sfx(out, p.level_db);
  return out;
}

// ----------------------------------------------------------------- levels

double peak_of(const Stereo& s) {
  double m = 0;
  for (size_t i = 0; i < s.frames(); ++i) m = std::max({m, double(std::fabs(s.l[i])), double(std::fabs(s.r[i]))});
  return m;
}

double rms_of(const Stereo& s) {
  double acc = 0;
  for (size_t i = 0; i < s.frames(); ++i) acc += double(s.l[i]) * s.l[i] + double(s.r[i]) * s.r[i];
  // Both channels count as one set of samples, hence the 2. An empty sound gives 0 instead of a
  // division by zero.
  return s.frames() ? xm::sqrt(acc / (2.0 * s.frames())) : 0;
}

static void remove_dc(std::vector<float>& x) {
  // Subtract the mean shaped by a window that is zero at both ends, so the
  // start and end of the sound stay at rest.
  const size_t n = x.size();
  if (n < 2) return;
  double mean = 0, wsum = 0;
  for (float v : x) mean += v;
  mean /= double(n);
  std::vector<double> w(n);
  for (size_t i = 0; i < n; ++i) {
    double s = xm::sin(kPi * double(i) / double(n - 1));
    w[i] = s * s;
    wsum += w[i];
  }
  // Scales the window so that its sum equals the sum of the samples, which brings the mean to
  // zero. For a mean of 0.1 the window, averaging about a half, is scaled by about 0.2.
  double k = mean * double(n) / wsum;
  for (size_t i = 0; i < n; ++i) x[i] = float(x[i] - k * w[i]);
}

void finish_sfx(Stereo& s, double level_db) {
  remove_dc(s.l);
  remove_dc(s.r);
  // Measured after the offset is gone, since removing it changes the peak. A silent sound is left
  // as it is, having no peak to divide by.
  double pk = peak_of(s);
  if (pk <= 0) return;
  double g = xm::pow(10.0, level_db / 20.0) / pk;
  for (size_t i = 0; i < s.frames(); ++i) {
    s.l[i] = float(s.l[i] * g);
    s.r[i] = float(s.r[i] * g);
  }
}

void set_level(Stereo& s, double rms_db, double peak_db) {
  double r = rms_of(s), pk = peak_of(s);
  if (r <= 0 || pk <= 0) return;
  // The smaller gain wins, so the peak limit comes before the RMS target. With RMS 0.1, peak 0.8
  // and targets of -14 and -1 dB the gains are about 2.0 and 1.11; 1.11 is used and the RMS stays
  // below its target.
  double g = std::min(xm::pow(10.0, rms_db / 20.0) / r, xm::pow(10.0, peak_db / 20.0) / pk);
  for (size_t i = 0; i < s.frames(); ++i) {
    s.l[i] = float(s.l[i] * g);
    s.r[i] = float(s.r[i] * g);
  }
}

// ----------------------------------------------------------------- encoders

static int16_t to_pcm(float v) {
  double x = xm::round(double(v) * 32767.0);
  return int16_t(std::clamp(x, -32768.0, 32767.0));
}

std::vector<uint8_t> encode_wav(const Stereo& s) {
  std::vector<uint8_t> v;
  // Writes the low byte first whatever the machine's own byte order, as WAV requires.
  auto put16 = [&](uint32_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
  };
  auto put32 = [&](uint32_t x) {
    put16(x & 0xffff);
    put16(x >> 16);
  };
  auto tag = [&](const char* t) {
    for (int k = 0; k < 4; ++k) v.push_back(uint8_t(t[k]));
  };
  const uint32_t data = uint32_t(s.frames() * 4);
  v.reserve(44 + data);
  tag("RIFF");
  // The RIFF size leaves out its own tag and size field: the 44 header bytes less 8.
  put32(36 + data);
  tag("WAVE");
  tag("fmt ");
  put32(16);
  put16(1);  // PCM
  put16(2);  // channels
  put32(kRate);
  // Bytes per second, then bytes per frame and bits per sample; they must agree with two channels
  // of 16 bits.
  put32(kRate * 4);
  put16(4);
  put16(16);
  tag("data");
  put32(data);
  for (size_t i = 0; i < s.frames(); ++i) {
    put16(uint16_t(to_pcm(s.l[i])));
    put16(uint16_t(to_pcm(s.r[i])));
  }
  return v;
}

bool encode_ogg(const Stereo& s, float quality, int serial, std::vector<uint8_t>* encoded, Error* error) {
  std::vector<uint8_t> out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 2, kRate, quality) != 0) {
    vorbis_info_clear(&vi);
    return Fail(error, "vorbis encoder refused the settings");
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "ENCODER", "korvozap-assets");
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, serial);

  // A page points into the stream's own memory, so its bytes are copied before the next call on
  // the stream.
  auto emit = [&](const ogg_page& og) {
    out.insert(out.end(), og.header, og.header + og.header_len);
    out.insert(out.end(), og.body, og.body + og.body_len);
  };
  ogg_packet hdr, hdr_comm, hdr_code;
  vorbis_analysis_headerout(&vd, &vc, &hdr, &hdr_comm, &hdr_code);
  // The three header packets go first, in this order. The flush after them closes their last page,
  // so that audio starts on a new one, as Vorbis in Ogg requires.
  ogg_stream_packetin(&os, &hdr);
  ogg_stream_packetin(&os, &hdr_comm);
  ogg_stream_packetin(&os, &hdr_code);
  ogg_page og;
  while (ogg_stream_flush(&os, &og) != 0) emit(og);

  const size_t chunk = 4096;
  size_t pos = 0;
  bool eos = false;
  while (!eos) {
    size_t n = std::min(chunk, s.frames() - pos);
    if (n == 0) {
      // Writing zero samples tells the encoder that the input has ended. An empty sound comes here
      // on the first pass.
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buf = vorbis_analysis_buffer(&vd, int(n));
      std::memcpy(buf[0], s.l.data() + pos, n * sizeof(float));
      std::memcpy(buf[1], s.r.data() + pos, n * sizeof(float));
      vorbis_analysis_wrote(&vd, int(n));
      pos += n;
    }
    // Takes out every block that is ready before more input is added; one chunk may give several
    // blocks or none.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og) != 0) {
          emit(og);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
    if (n == 0 && !eos) {
      // Encoder drained but no end-of-stream page yet: flush what is left.
      while (ogg_stream_flush(&os, &og) != 0) {
        emit(og);
        if (ogg_page_eos(&og)) eos = true;
      }
      // Ends the loop even when no page carried the end mark.
      eos = true;
    }
  }
  // Freed in reverse order of setup; vi goes last because the encoder state refers to it.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  *encoded = std::move(out);
  return true;
}

}  // namespace kz
