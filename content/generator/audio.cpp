// Synthesised sounds (16-bit mono WAV) and the background music (MP3).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "common.h"
#include "content.h"
#include "mp3.h"

namespace content {

namespace {

constexpr int kRate = 22050;

void Put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

int16_t Sample(double v) { return static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0)); }

std::string Wav(const std::vector<double>& x) {
    std::string s = "RIFF";
    Put32(s, static_cast<uint32_t>(36 + 2 * x.size()));
    s += "WAVEfmt ";
    Put32(s, 16);
    Put16(s, 1);
    Put16(s, 1);
    Put32(s, kRate);
    Put32(s, kRate * 2);
    Put16(s, 2);
    Put16(s, 16);
    s += "data";
    Put32(s, static_cast<uint32_t>(2 * x.size()));
    for (double v : x) Put16(s, static_cast<uint16_t>(Sample(v)));
    return s;
}

void Normalise(std::vector<double>& x, double peak) {
    double m = 0;
    for (double v : x) m = std::max(m, std::fabs(v));
    if (m > 0)
        for (double& v : x) v *= peak / m;
}

// One-pole low-pass with a cutoff that may change per sample.
struct LowPass {
    double y = 0;
    double Step(double x, double cutoff) {
        double a = 1 - std::exp(-2 * kPi * cutoff / kRate);
        y += a * (x - y);
        return y;
    }
};

std::vector<double> Shotgun() {
    Rng rng(101);
    std::vector<double> x(static_cast<size_t>(kRate * 0.9));
    LowPass lp, lp2;
    double phase = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double noise = lp.Step(rng.Signed(), 300 + 7000 * std::exp(-t * 18));
        double body = lp2.Step(noise, 2500) * std::exp(-t * 7);
        phase += 2 * kPi * (38 + 80 * std::exp(-t * 25)) / kRate;
        double thump = std::sin(phase) * std::exp(-t * 9);
        double attack = std::min(1.0, t / 0.002);
        x[i] = attack * (1.2 * noise * std::exp(-t * 14) + 0.8 * body + 1.1 * thump);
    }
    Normalise(x, 0.95);
    return x;
}

std::vector<double> Thompson() {
    Rng rng(202);
    std::vector<double> x(static_cast<size_t>(kRate * 0.28));
    LowPass lp, hp;
    double phase = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double w = rng.Signed();
        double crack = (w - hp.Step(w, 900)) * std::exp(-t * 60);
        double tail = lp.Step(rng.Signed(), 1800) * std::exp(-t * 22);
        phase += 2 * kPi * (70 + 120 * std::exp(-t * 40)) / kRate;
        double thump = std::sin(phase) * std::exp(-t * 28);
        double bolt = (t > 0.07 && t < 0.075) ? rng.Signed() * 0.5 : 0;   // the bolt slamming home
        x[i] = std::min(1.0, t / 0.001) * (crack + 1.4 * tail + 0.9 * thump + bolt);
    }
    Normalise(x, 0.9);
    return x;
}

// Fire crackle: a bed of rushing noise with pops. Everything is built on a ring
// of `n` samples (filters run twice round it, pops wrap), so the loop has no seam.
std::vector<double> Fire() {
    const size_t n = static_cast<size_t>(kRate) * 3;
    Rng rng(303);
    std::vector<double> white(n), bed(n, 0.0);
    for (double& v : white) v = rng.Signed();
    LowPass a, b;
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < n; ++i) {
            double lo = a.Step(white[i], 500), lo2 = b.Step(white[i], 3000);
            if (pass == 1) bed[i] = 0.9 * lo + 0.15 * (lo2 - lo);
        }
    std::vector<double> x = bed;
    for (int k = 0; k < 120; ++k) {
        size_t at = static_cast<size_t>(rng.Uniform() * n);
        double amp = 0.2 + 0.8 * std::pow(rng.Uniform(), 2.0);
        double len = 0.002 + 0.012 * rng.Uniform();
        double tone = 800 + 3000 * rng.Uniform();
        LowPass pop;
        size_t count = static_cast<size_t>(len * kRate * 4);
        for (size_t j = 0; j < count; ++j) {
            double t = static_cast<double>(j) / kRate;
            double v = pop.Step(rng.Signed(), tone) * amp * 6 * std::exp(-t / len);
            x[(at + j) % n] += v;
        }
    }
    Normalise(x, 0.7);
    return x;
}

// ---- music -------------------------------------------------------------------

// The game restarts the music at 0.2 s once its position rounds to the length in
// whole seconds: with 75.0 s that is just after 74.5 s. The piece repeats every
// 74.3 s, so the jump lands on the same sound, and it breathes out to near silence
// around that point so the frame-late jump cannot click.
constexpr double kMusicSeconds = 75.0;
constexpr double kPeriod = 74.3;
constexpr double kLoopPoint = 0.2;

double Quantise(double f) { return std::round(f * kPeriod) / kPeriod; }   // whole cycles per period

std::vector<double> Music() {
    const size_t ring = static_cast<size_t>(std::lround(kPeriod * kRate));
    std::vector<double> buf(ring, 0.0);
    auto osc = [&](double freq, double gain, const auto& env) {
        double f = Quantise(freq);
        double step = 2 * kPi * f / kRate;
        for (size_t i = 0; i < ring; ++i) {
            double t = static_cast<double>(i) / kRate;
            buf[i] += gain * env(t) * std::sin(step * static_cast<double>(i));
        }
    };
    auto lfo = [](double cycles, double phase) {   // `cycles` whole turns per period
        return [=](double t) { return 0.5 + 0.5 * std::sin(2 * kPi * (cycles * t / kPeriod + phase)); };
    };
    // Drone on D, with its octave and fifth swelling slowly.
    osc(73.42, 0.30, lfo(3, 0.0));
    osc(73.62, 0.22, lfo(2, 0.3));
    osc(146.83, 0.12, lfo(5, 0.1));
    osc(110.0, 0.14, lfo(4, 0.6));
    osc(36.71, 0.20, [](double) { return 1.0; });
    // Four chords, each rising and fading over a quarter of the period.
    const double chords[4][3] = {{293.66, 349.23, 440.0},    // D minor
                                 {233.08, 293.66, 349.23},   // B flat
                                 {196.0, 233.08, 293.66},    // G minor
                                 {220.0, 277.18, 329.63}};   // A
    for (int c = 0; c < 4; ++c) {
        double centre = (c + 0.5) * kPeriod / 4;
        auto env = [centre](double t) {
            double d = std::fabs(t - centre);
            d = std::min(d, kPeriod - d);
            double w = d / (kPeriod / 4);
            return w < 1 ? 0.5 + 0.5 * std::cos(kPi * w) : 0.0;
        };
        for (int k = 0; k < 3; ++k) {
            osc(chords[c][k], 0.05, env);
            osc(chords[c][k] * 1.004, 0.04, env);
            osc(chords[c][k] / 2, 0.05, env);
        }
    }
    // Wind: noise filtered round the ring, swelling twice per period.
    Rng rng(404);
    std::vector<double> white(ring);
    for (double& v : white) v = rng.Signed();
    LowPass a, b;
    auto swell = lfo(2, 0.75);
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < ring; ++i) {
            double v = b.Step(a.Step(white[i], 400), 250);
            if (pass == 1) buf[i] += 1.6 * v * (0.3 + 0.7 * swell(static_cast<double>(i) / kRate));
        }
    // Distant bells: inharmonic partials with long tails, wrapped round the ring.
    const double bellTimes[6] = {6.0, 17.5, 29.0, 41.5, 52.0, 64.0};
    const double bellNotes[6] = {587.33, 440.0, 523.25, 392.0, 587.33, 349.23};
    for (int k = 0; k < 6; ++k) {
        size_t start = static_cast<size_t>(bellTimes[k] * kRate);
        size_t len = static_cast<size_t>(6.0 * kRate);
        for (double ratio : {1.0, 2.76, 5.4}) {
            double f = bellNotes[k] * ratio, g = 0.05 / ratio;
            for (size_t j = 0; j < len; ++j) {
                double t = static_cast<double>(j) / kRate;
                buf[(start + j) % ring] +=
                    g * std::exp(-t * (0.8 * ratio)) * std::sin(2 * kPi * f * t) * std::min(1.0, t / 0.01);
            }
        }
    }
    // Breathe out round the loop point.
    for (size_t i = 0; i < ring; ++i) {
        double t = static_cast<double>(i) / kRate;
        double d = std::fabs(t - kLoopPoint);
        d = std::min(d, kPeriod - d);
        double s = std::clamp((d - 0.02) / 1.5, 0.0, 1.0);
        buf[i] *= s * s * (3 - 2 * s);
    }
    Normalise(buf, 0.6);
    std::vector<double> out(static_cast<size_t>(kMusicSeconds * kRate));
    for (size_t i = 0; i < out.size(); ++i) out[i] = buf[i % ring];
    return out;
}

std::vector<short> Pcm(const std::vector<double>& x) {
    std::vector<short> pcm(x.size());
    for (size_t i = 0; i < x.size(); ++i) pcm[i] = Sample(x[i]);
    return pcm;
}

}   // namespace

void WriteSounds(const std::string& dist) {
    WriteFile(dist + "/Sounds/Armi/Shotgun.wav", Wav(Shotgun()));
    WriteFile(dist + "/Sounds/Armi/Thompson.wav", Wav(Thompson()));
    WriteFile(dist + "/Sounds/Obj/Fuoco.wav", Wav(Fire()));
}

void WriteMusic(const std::string& dist) {
    WriteFile(dist + "/Sounds/Background/Main.mp3", EncodeMp3(Pcm(Music()), kRate));
}

}   // namespace content
