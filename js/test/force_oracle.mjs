// Reference positions for the desktop client's graph layout, from d3-force
// itself. Reads cases (start positions, links, radii, the layout mode, the
// generator state the simulation continues from and the tick count) as JSON
// from the file named first, builds the same simulation the client's layout
// builds, and writes the simulated positions as JSON to standard output.
//
//   node js/test/force_oracle.mjs cases.json > positions.json

import { readFileSync } from 'node:fs';
import {
  forceSimulation, forceManyBody, forceLink, forceCollide, forceX, forceY, forceRadial, forceCenter,
} from 'd3-force';

// d3's own linear congruential generator, started from a given state.
function lcg(state) {
  let s = state;
  return () => (s = (1664525 * s + 1013904223) % 4294967296) / 4294967296;
}

function ringRadius(relevance) {
  const r = relevance == null ? 60 : relevance;
  return 42 + 173 * Math.min(Math.max((96 - r) / 46, 0), 1);
}

function run(c) {
  const nodes = c.nodes.map((p) => ({ x: p.x, y: p.y, vx: 0, vy: 0 }));
  const links = c.links.map((l) => ({ source: l.source, target: l.target, weight: l.weight }));
  const years = c.years.filter((y) => y != null);
  const min = years.length ? Math.min(...years) : 2000;
  const max = years.length ? Math.max(...years) : 2000;
  const timelineX = (year) => 64 + 592 * ((year == null ? min : year) - min) / Math.max(max - min, 1);

  const simulation = forceSimulation(nodes).stop().randomSource(lcg(c.randomState)).velocityDecay(0.34);
  simulation.force('charge', forceManyBody().strength(-76).theta(0.9).distanceMin(1).distanceMax(560));
  simulation.force('links', forceLink(links)
    .distance((l) => (1 - l.weight) * 150 + 86)
    .strength((l) => (l.weight + 0.5) * 0.13));
  simulation.force('collide', forceCollide((d) => c.radii[d.index] + 15).strength(0.92));
  if (c.mode === 'rings') {
    simulation.force('rings', forceRadial((d) => ringRadius(c.relevance[d.index]), 360, 236).strength(0.34));
    simulation.force('center', forceCenter(360, 236));
  } else if (c.mode === 'timeline') {
    simulation.force('x', forceX((d) => timelineX(c.years[d.index])).strength(0.95));
    simulation.force('y', forceY(236).strength(0.08));
  } else {
    simulation.force('x', forceX(360).strength(0.025));
    simulation.force('y', forceY(236).strength(0.04));
  }
  simulation.tick(c.ticks);
  return { name: c.name, nodes: nodes.map((n) => ({ x: n.x, y: n.y })) };
}

const input = JSON.parse(readFileSync(process.argv[2], 'utf8'));
process.stdout.write(JSON.stringify({
  alphaDecay: 1 - Math.pow(0.001, 1 / 300),
  cases: input.cases.map(run),
}));
